/*
 * Adapts the shortcut and close-to-tray functions to the host's command table. Handlers that take
 * arguments check them before touching the shortcut state, and failures come back as an unexpected
 * message. Those that need the hot keys go through with_shortcuts, which refuses until both the
 * state and the hot-key object exist.
 */
#include "shortcuts/commands.h"

#include "shortcuts/prefs.h"

namespace rozeviz {
namespace {

using Host = ShortcutCommandHost;

CommandResult set_close_to_tray_cmd(const Host& h, CommandCall& c) {
  auto enabled = c.args.boolean("enabled");
  if (!enabled) return std::unexpected(enabled.error());
  // Only the preferences are needed here, so this command does not ask for the hot-key object.
  if (!h.shortcuts) return std::unexpected(kNoConfigDirText);
  if (auto r = set_close_to_tray(*h.shortcuts, *enabled); !r) return std::unexpected(r.error());
  return kNullAnswer;
}

// The shortcut commands run on the worker pool; whoever shows the bindings is told on the
// main thread once the shortcut state is released.
CommandResult with_shortcuts(const Host& h,
                             const std::function<CommandResult(Shortcuts&, platform::GlobalHotkeys&)>& body) {
  // The host refers to the owner's unique_ptr, so reading it on each call picks up the object once
  // setup has made it.
  Shortcuts* shortcuts = h.shortcuts.get();
  platform::GlobalHotkeys* hotkeys = h.hotkeys();
  if (!shortcuts || !hotkeys) return std::unexpected("Shortcuts are not available yet");
  return body(*shortcuts, *hotkeys);
}

CommandResult get_shortcuts_cmd(const Host& h, CommandCall&) {
  return with_shortcuts(h, [](Shortcuts& s, platform::GlobalHotkeys&) -> CommandResult { return get_shortcuts(s); });
}

CommandResult set_shortcut_cmd(const Host& h, CommandCall& c) {
  auto action = c.args.string("action");
  if (!action) return std::unexpected(action.error());
  // Two layers: the outer one says whether the argument could be read, the inner one whether a
  // value was given. An inner none reaches set_shortcut and turns the action off.
  auto accelerator = c.args.optional_string("accelerator");
  if (!accelerator) return std::unexpected(accelerator.error());
  // Capturing locals by reference is fine because with_shortcuts runs the body before it returns.
  return with_shortcuts(h, [&](Shortcuts& s, platform::GlobalHotkeys& k) -> CommandResult {
    return set_shortcut(s, k, *action, *accelerator, h.bindings_changed);
  });
}

CommandResult reset_shortcuts_cmd(const Host& h, CommandCall&) {
  return with_shortcuts(h, [&](Shortcuts& s, platform::GlobalHotkeys& k) -> CommandResult {
    return reset_shortcuts(s, k, h.bindings_changed);
  });
}

CommandResult set_shortcuts_paused_cmd(const Host& h, CommandCall& c) {
  auto paused = c.args.boolean("paused");
  if (!paused) return std::unexpected(paused.error());
  return with_shortcuts(h, [&](Shortcuts& s, platform::GlobalHotkeys& k) -> CommandResult {
    set_shortcuts_paused(s, k, *paused);
    return kNullAnswer;
  });
}

constexpr std::array<HostCommand<Host>, 5> kCommands = {{
    {"set_close_to_tray", true, set_close_to_tray_cmd},
    {"get_shortcuts", true, get_shortcuts_cmd},
    {"set_shortcut", true, set_shortcut_cmd},
    {"reset_shortcuts", true, reset_shortcuts_cmd},
    {"set_shortcuts_paused", true, set_shortcuts_paused_cmd},
}};

}  // namespace

// Moving the host does not move the state: its shortcuts member is a reference, so the unique_ptr
// it names must outlive the returned commands.
CommandList shortcut_commands(ShortcutCommandHost host) { return bind_commands(kCommands, std::move(host)); }

}  // namespace rozeviz
