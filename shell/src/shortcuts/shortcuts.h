// The global shortcuts: which hot key fires which action, their registration from the
// preferences, and the bodies of the four shortcut commands. Everything here goes
// through the one `Shortcuts` lock; the hot-key handler and the tray only try it.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/hotkeys.h"
#include "shortcuts/accelerator.h"
#include "shortcuts/prefs.h"
#include "core/shortcut_action.h"

namespace rozeviz {

inline constexpr char kUnknownActionText[] = "Unknown shortcut action";

// The override from the preferences, none when turned off, else the default.
std::optional<std::string> accelerator_for(const Prefs& prefs, ShortcutAction action);

// With the lock held: unregisters everything, then registers each action's effective
// hot key in action order and records the failures in `errors`.
void register_all_shortcuts(ShortcutsData& data, platform::GlobalHotkeys& hotkeys);

// Start-up: registers and writes one line per failed action, in name order.
void register_shortcuts_at_startup(Shortcuts& shortcuts, platform::GlobalHotkeys& hotkeys,
                                   const std::function<void(std::string_view line)>& write_line);

// The `ShortcutsView` JSON text, with the lock held.
std::string shortcuts_view_json(const ShortcutsData& data);

// Runs after the lock is released, so the tray's non-waiting reads see the new state.
using TrayRefresh = std::function<void()>;

std::string get_shortcuts(Shortcuts& shortcuts);
std::expected<std::string, std::string> set_shortcut(Shortcuts& shortcuts, platform::GlobalHotkeys& hotkeys,
                                                     std::string_view action,
                                                     const std::optional<std::string>& accelerator,
                                                     const TrayRefresh& refresh_tray);
std::expected<std::string, std::string> reset_shortcuts(Shortcuts& shortcuts, platform::GlobalHotkeys& hotkeys,
                                                        const TrayRefresh& refresh_tray);
void set_shortcuts_paused(Shortcuts& shortcuts, platform::GlobalHotkeys& hotkeys, bool paused);

// Never waits: a busy lock, a pause or a failed registration give none.
std::optional<std::string> registered_accelerator(Shortcuts& shortcuts, ShortcutAction action);

// Never waits: a busy lock drops the press.
std::optional<ShortcutAction> action_for_hotkey(Shortcuts& shortcuts, const HotKey& key);

}  // namespace rozeviz
