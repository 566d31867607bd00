#include "rc_credentials/commands.h"

#include <chrono>
#include <memory>

#include "build_settings.h"
#include "core/commands/link_rules.h"
#include "platform/bounded_store.h"
#include "platform/linux/keyring_store.h"
#include "platform/url_opener.h"

namespace rozeviz {
namespace {

using Host = RcCommandHost;

// The stored telephony login. One store for the process, so that a call that did not
// finish in 30 s is waited for (or undone) by the next; a store call that throws or never
// answers ends as one sentence rather than a lost reply.
template <typename Body>
CommandResult with_secret_store(Body&& body) {
  try {
    // Lives until the process ends: its thread may still wait on the keyring then.
    static auto* store = new platform::BoundedStore(
        std::make_unique<platform::KeyringStore>(kRcService, platform::KeyringStore::kForever),
        std::chrono::seconds(30));
    return body(*store);
  } catch (...) {
    return std::unexpected(platform::kStoreDidNotFinish);
  }
}

CommandResult rc_credentials_get_cmd(const Host& h, CommandCall& c) {
  auto user = c.args.string("userId");
  if (!user) return std::unexpected(user.error());
  return with_secret_store([&](platform::SecretStore& store) -> CommandResult {
    auto found = get_credentials_for(h.access, store, c.caller.toStdString(), *user);
    if (!found) return std::unexpected(found.error());
    if (!*found) return kNullAnswer;
    auto text = write_rc_credentials_json(**found);
    if (!text) return std::unexpected(text.error());
    return std::move(*text);
  });
}

CommandResult rc_credentials_set_cmd(const Host& h, CommandCall& c) {
  auto user = c.args.string("userId");
  if (!user) return std::unexpected(user.error());
  auto credentials = c.args.record<RcCredentials>("credentials", rc_credentials_from_value);
  if (!credentials) return std::unexpected(credentials.error());
  return with_secret_store([&](platform::SecretStore& store) -> CommandResult {
    if (auto r = set_credentials_for(h.access, store, c.caller.toStdString(), *user, *credentials); !r)
      return std::unexpected(r.error());
    return kNullAnswer;
  });
}

CommandResult rc_credentials_clear_cmd(const Host& h, CommandCall& c) {
  auto user = c.args.string("userId");
  if (!user) return std::unexpected(user.error());
  return with_secret_store([&](platform::SecretStore& store) -> CommandResult {
    if (auto r = clear_credentials_for(h.access, store, c.caller.toStdString(), *user); !r)
      return std::unexpected(r.error());
    return kNullAnswer;
  });
}

// The main page tells which user is signed in (null after sign-out); the stored login is
// reachable only for that user.
CommandResult rc_credentials_user_cmd(const Host& h, CommandCall& c) {
  if (auto ok = h.access.check_window(c.caller.toStdString()); !ok) return std::unexpected(ok.error());
  auto user = c.args.optional_string("userId");
  if (!user) return std::unexpected(user.error());
  h.access.register_user(*user);
  return kNullAnswer;
}

CommandResult open_rc_guide(const Host&, CommandCall& c) {
  auto url = c.args.string("url");
  if (!url) return std::unexpected(url.error());
  if (!commands::is_rc_guide_url(*url, build::kRcGuideUrl)) return std::unexpected("refusing to open an unknown guide address");
  if (auto r = platform::open_url(*url); !r) return std::unexpected("Failed to open the page: " + r.error());
  return kNullAnswer;
}

constexpr std::array<HostCommand<Host>, 5> kCommands = {{
    {"rc_credentials_get", true, rc_credentials_get_cmd},
    {"rc_credentials_set", true, rc_credentials_set_cmd},
    {"rc_credentials_clear", true, rc_credentials_clear_cmd},
    {"rc_credentials_user", false, rc_credentials_user_cmd},
    {"open_rc_guide", false, open_rc_guide},
}};

}  // namespace

CommandList rc_credentials_commands(RcCommandHost host) { return bind_commands(kCommands, std::move(host)); }

}  // namespace rozeviz
