/*
 * Assembles the configuration from constants and build settings into one context that start-up
 * code can pass around. The version text is parsed on the way, and a text that does not parse
 * stops the build of the context with an exception. The window list and updater settings come from
 * their own functions, so each can be had without a full context.
 */
#include "core/app_config.h"

#include <charconv>
#include <stdexcept>

#include "build_settings.h"

namespace rozeviz {

nlohmann::ordered_json UpdaterSettings::to_json() const {
  nlohmann::ordered_json j;
  j["endpoints"] = endpoints;
  j["pubkey"] = pubkey;
  j["windows"] = {{"installMode", install_mode}};
  return j;
}

// Reads exactly three numbers separated by dots and moves one cursor through the text; "1.2" fails
// for want of a second dot.
std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  int* parts[] = {&v.major, &v.minor, &v.patch};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (p == end || *p != '.') return std::nullopt;
      ++p;
    }
    // A zero may stand alone but not lead: "0.9.3" passes because a dot follows the 0, "1.2.0"
    // because the text ends there, and "01.2.3" is refused.
    if (p == end || (*p == '0' && p + 1 != end && p[1] != '.')) return std::nullopt;
    auto [next, ec] = std::from_chars(p, end, *parts[i]);
    // A number too large for int, such as 2147483648, comes back as an error code and fails the
    // parse instead of wrapping.
    if (ec != std::errc{} || next == p) return std::nullopt;
    p = next;
  }
  // Leftover text fails the whole parse, so "1.2.3-beta" gives no version.
  if (p != end) return std::nullopt;
  return v;
}

// The pointer refers into the windows vector, so it is good only until that vector changes or the
// configuration goes away. An unknown label gives null.
const WindowSettings* AppConfiguration::window(std::string_view label) const {
  for (const auto& w : windows)
    if (w.label == label) return &w;
  return nullptr;
}

std::vector<WindowSettings> default_windows() {
  WindowSettings main;
  main.label = "main";
  main.page = "index.html";
  main.title = "RozevIZ";
  main.size = {800, 600};
  main.min_size = Size{420, 520};

  WindowSettings widget;
  widget.label = "widget";
  widget.page = "widget.html";
  widget.title = "RozevIZ";
  widget.size = {240, 240};
  widget.resizable = false;
  widget.transparent = true;
  widget.always_on_top = true;
  widget.skip_taskbar = true;
  widget.shadow = false;

  WindowSettings callprompt;
  callprompt.label = "callprompt";
  callprompt.page = "callprompt.html";
  callprompt.title = "RozevIZ call";
  callprompt.size = {340, 120};
  callprompt.resizable = false;
  callprompt.transparent = true;
  callprompt.always_on_top = true;
  callprompt.skip_taskbar = true;
  callprompt.shadow = false;
  callprompt.focus = false;

  return {main, widget, callprompt};
}

// Trailing slashes are dropped first so that the join has exactly one. The format is appended
// unescaped, and the {{current_version}} placeholder stays in the result as literal text.
std::string update_endpoint(std::string_view backend_base_url, std::string_view format) {
  std::string url(backend_base_url);
  while (url.ends_with('/')) url.pop_back();
  url += "/functions/v1/app-update?format=";
  url += format;
  url += "&current={{current_version}}";
  return url;
}

UpdaterSettings default_updater_settings() {
  UpdaterSettings u;
  u.endpoints = {update_endpoint(build::kBackendBaseUrl, build::kUpdaterFormat)};
  u.pubkey = build::kUpdaterPubkey;
  u.install_mode = build::kUpdaterInstallMode;
  return u;
}

AppContext build_app_context(const assets::AssetTable& assets) {
  AppContext ctx;
  ctx.config.product_name = kProductName;
  ctx.config.version = kVersion;
  ctx.config.identifier = kIdentifier;
  ctx.config.windows = default_windows();
  ctx.config.dev_url = "http://localhost:1420/";
  ctx.config.frontend_dist = "../dist";
  ctx.config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                             "icons/icon.icns", "icons/icon.ico"};
  ctx.config.updater = default_updater_settings();

  auto version = parse_semver(ctx.config.version);
  if (!version) throw std::runtime_error("the version text does not parse");
  ctx.package = {kProductName, *version, "you", "A desktop assistant for freight dispatchers"};
  // Only the address is kept, so the table must outlive the context and its copies.
  ctx.assets = &assets;
  return ctx;
}

}  // namespace rozeviz
