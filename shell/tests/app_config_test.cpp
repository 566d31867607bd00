/*
 * Checks the default windows, the updater settings as JSON, version parsing, the LLM settings and
 * the updater key built into the program. Expected values are written out, so changing a default
 * means changing it here too. The LLM tests pass in a lookup function instead of reading the real
 * environment, while the key test depends on the constant in build_settings.h.
 */
#include "core/app_config.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(AppConfig, WindowsAsTheDispatcherSeesThem) {
  const auto windows = rozeviz::default_windows();
  // Stops the test on a wrong count, since the indexing below needs three entries in this order.
  ASSERT_EQ(windows.size(), 3u);
  const auto& main = windows[0];
  const auto& widget = windows[1];
  const auto& popup = windows[2];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(widget.label, "widget");
  EXPECT_EQ(popup.label, "callprompt");
  EXPECT_EQ(main.page, "index.html");
  EXPECT_EQ(widget.page, "widget.html");
  EXPECT_EQ(popup.page, "callprompt.html");
  EXPECT_EQ(popup.title, "RozevIZ call");

  EXPECT_EQ(main.size, (rozeviz::Size{800, 600}));
  EXPECT_EQ(main.min_size, (rozeviz::Size{420, 520}));
  EXPECT_TRUE(main.resizable);
  EXPECT_EQ(widget.size, (rozeviz::Size{240, 240}));
  EXPECT_FALSE(widget.resizable);
  EXPECT_EQ(popup.size, (rozeviz::Size{340, 120}));

  for (const auto& w : windows) {
    EXPECT_FALSE(w.visible_at_start) << w.label;
    EXPECT_FALSE(w.decorations) << w.label;
  }
  EXPECT_FALSE(main.always_on_top || main.skip_taskbar);
  EXPECT_TRUE(widget.always_on_top && widget.skip_taskbar && widget.focus);
  EXPECT_TRUE(popup.always_on_top && popup.skip_taskbar);
  EXPECT_FALSE(popup.focus) << "the call popup never takes the focus";
}

TEST(AppConfig, UpdaterSettingsKeepTheirOrder) {
  rozeviz::UpdaterSettings u;
  u.endpoints = {rozeviz::update_endpoint("https://b.example/", "desktop")};
  u.pubkey = "KEY";
  u.install_mode = "passive";
  // Compared as text, so key order counts. The base address ends in a slash, yet only one slash
  // stands before "functions", and the version placeholder stays unfilled.
  EXPECT_EQ(u.to_json().dump(),
            R"({"endpoints":["https://b.example/functions/v1/app-update?format=desktop&current={{current_version}}"],)"
            R"("pubkey":"KEY","windows":{"installMode":"passive"}})");
}

TEST(AppConfig, SemVer) {
  EXPECT_EQ(rozeviz::parse_semver("0.9.3"), (rozeviz::SemVer{0, 9, 3}));
  // Covers missing, extra and empty parts, a leading zero, letters, a dangling hyphen and a
  // leading space.
  for (const char* bad : {"", "0.9", "0.9.3.1", "0.09.3", "a.b.c", "0.9.3-", " 0.9.3", "1..2"})
    EXPECT_FALSE(rozeviz::parse_semver(bad).has_value()) << bad;
}

}  // namespace

#include "core/llm_config.h"

namespace {

TEST(LlmConfig, FromEnvironmentWithDefaults) {
  auto lookup = [](std::map<std::string, std::string> env) {
    // The map is captured by value, because the argument is gone when the returned function is
    // called.
    return [env](const char* name) -> std::optional<std::string> {
      auto it = env.find(name);
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
  };
  auto none = rozeviz::llm_config_from_env(lookup({}));
  EXPECT_EQ(none.base_url, "https://ollama.com");
  EXPECT_EQ(none.model, "gemma4:31b-cloud");

  auto set = rozeviz::llm_config_from_env(
      lookup({{"OLLAMA_BASE_URL", "http://127.0.0.1:11434"}, {"OLLAMA_MODEL", "tiny"}}));
  EXPECT_EQ(set.base_url, "http://127.0.0.1:11434");
  EXPECT_EQ(set.model, "tiny");

  // These bytes are not valid UTF-8, so the default model is used as if the variable were unset.
  auto bad = rozeviz::llm_config_from_env(lookup({{"OLLAMA_MODEL", "\xff\xfe"}}));
  EXPECT_EQ(bad.model, "gemma4:31b-cloud");
}

}  // namespace

#include <QByteArray>
#include <QList>

#include "build_settings.h"

namespace {

TEST(AppConfig, UpdaterKeyIsAMinisignPublicKeyFile) {
  const QByteArray encoded(rozeviz::build::kUpdaterPubkey);
  ASSERT_EQ(encoded.size(), 152) << "the build settings carry no usable updater key";
  // With this option a bad character yields an empty result, which fails the line count below,
  // instead of being skipped.
  const QByteArray file = QByteArray::fromBase64(encoded, QByteArray::AbortOnBase64DecodingErrors);
  // Trimming removes a final newline that would otherwise add a third, empty line.
  const QList<QByteArray> lines = file.trimmed().split('\n');
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith("untrusted comment: "));
  // "Ed" + 8-byte key id + 32-byte key, in Base64.
  EXPECT_EQ(QByteArray::fromBase64(lines[1]).size(), 42);
  EXPECT_TRUE(lines[1].startsWith("RWS"));
}

}  // namespace
