/*
 * Decides which hot key belongs to which action and brings the system's registrations in line with
 * the preferences. A new binding is checked against the other actions and tried on the system,
 * then stored, registered and saved. Registration leaves its failures in the shared data, where
 * the JSON view and registered_accelerator find them. Commands wait for the lock, while the two
 * lookups at the end only try it and give none when it is busy. Since that lock is not recursive,
 * no function that takes it may be called while holding it.
 */
#include "shortcuts/shortcuts.h"

#include "core/json/json_value.h"

namespace rozeviz {
namespace {

// None when the action is off or its stored text does not parse. An empty optional never equals a
// HotKey, so such an action matches nothing in the comparisons below.
std::optional<HotKey> effective_hotkey(const Prefs& prefs, ShortcutAction action) {
  auto accel = accelerator_for(prefs, action);
  return accel ? parse_accelerator(*accel) : std::nullopt;
}

void append_nullable(std::string& out, const std::optional<std::string>& s) {
  if (s)
    json::append_json_string(out, *s);
  else
    out += "null";
}

}  // namespace

// After a change to the overrides: register, save, answer the view; the tray is refreshed
// once the lock is released. A saving failure keeps the change in memory and registered.
static std::expected<std::string, std::string> apply_and_save(std::unique_lock<std::mutex>& guard,
                                                              ShortcutsData& data, platform::GlobalHotkeys& hotkeys,
                                                              const TrayRefresh& refresh_tray) {
  // Registering comes before the view is built, so the view carries the errors of this change and
  // not of the previous one.
  register_all_shortcuts(data, hotkeys);
  if (auto saved = save_prefs(data); !saved) return std::unexpected(saved.error());
  std::string view = shortcuts_view_json(data);
  // The guard belongs to the caller: it goes back unlocked after success and still locked after a
  // failed save, and its destructor copes with both. The view was built earlier because the data
  // may not be read past this point.
  guard.unlock();
  if (refresh_tray) refresh_tray();
  return view;
}

std::optional<std::string> accelerator_for(const Prefs& prefs, ShortcutAction action) {
  auto it = prefs.shortcuts.find(std::string(action_name(action)));
  // A missing entry and an entry holding none differ: the first gives the default, the second
  // means the user turned the action off.
  if (it == prefs.shortcuts.end()) return std::string(default_accelerator(action));
  return it->second;
}

void register_all_shortcuts(ShortcutsData& data, platform::GlobalHotkeys& hotkeys) {
  // All bindings are dropped before the first is registered, so an action can take a combination
  // that a later action held until now.
  hotkeys.unregister_all();
  data.errors.clear();
  for (auto action : kAllShortcutActions) {
    auto accel = accelerator_for(data.prefs, action);
    if (!accel) continue;
    // Overrides from the file get their full check only here. A bad one becomes an error on its
    // own action, and the loop still registers the others.
    auto checked = validate_accelerator(*accel);
    if (auto* message = std::get_if<std::string>(&checked)) {
      data.errors[std::string(action_name(action))] = *message;
      continue;
    }
    if (!hotkeys.register_hotkey(std::get<HotKey>(checked)))
      data.errors[std::string(action_name(action))] = kComboTakenText;
  }
}

void register_shortcuts_at_startup(Shortcuts& shortcuts, platform::GlobalHotkeys& hotkeys,
                                   const std::function<void(std::string_view line)>& write_line) {
  // The lock stays held while the lines are written, so write_line must not call anything that
  // waits for it.
  auto guard = shortcuts.lock();
  register_all_shortcuts(shortcuts.data(), hotkeys);
  for (const auto& [name, message] : shortcuts.data().errors)  // a std::map: name order
    write_line("Shortcut for " + name + " not registered: " + message);
}

// Strings go through append_json_string, so quotes in an accelerator from the file cannot break
// the JSON. A null accelerator means the action is off; a null error means the last registration
// recorded no failure for it.
std::string shortcuts_view_json(const ShortcutsData& data) {
  std::string out = "{\"bindings\":[";
  bool first = true;
  for (auto action : kAllShortcutActions) {
    if (!first) out += ',';
    first = false;
    out += "{\"action\":";
    json::append_json_string(out, action_name(action));
    out += ",\"label\":";
    json::append_json_string(out, action_label(action));
    out += ",\"accelerator\":";
    append_nullable(out, accelerator_for(data.prefs, action));
    out += ",\"default\":";
    json::append_json_string(out, default_accelerator(action));
    out += ",\"error\":";
    auto err = data.errors.find(std::string(action_name(action)));
    append_nullable(out, err == data.errors.end() ? std::nullopt : std::optional(err->second));
    out += '}';
  }
  out += "],\"close_to_tray\":";
  out += data.prefs.close_to_tray ? "true" : "false";
  out += ",\"platform_note\":null}";
  return out;
}

std::string get_shortcuts(Shortcuts& shortcuts) {
  auto guard = shortcuts.lock();
  return shortcuts_view_json(shortcuts.data());
}

std::expected<std::string, std::string> set_shortcut(Shortcuts& shortcuts, platform::GlobalHotkeys& hotkeys,
                                                     std::string_view action_text,
                                                     const std::optional<std::string>& accelerator,
                                                     const TrayRefresh& refresh_tray) {
  const auto action = action_from_name(action_text);
  // Refused before the lock is taken, so an unknown name changes nothing and leaves a pause in
  // force.
  if (!action) return std::unexpected(std::string(kUnknownActionText));

  auto guard = shortcuts.lock();
  ShortcutsData& data = shortcuts.data();
  // Cleared up front because each way out below registers the bindings again, and the flag must
  // agree with that.
  data.paused = false;
  // Every refusal re-registers the bindings in force, which also ends a pause.
  auto refuse = [&](std::string message) -> std::expected<std::string, std::string> {
    register_all_shortcuts(data, hotkeys);
    return std::unexpected(std::move(message));
  };

  // Turning an action off passes none and skips these checks, as it can clash with nothing.
  if (accelerator) {
    auto checked = validate_accelerator(*accelerator);
    if (auto* message = std::get_if<std::string>(&checked)) return refuse(*message);
    const HotKey& wanted = std::get<HotKey>(checked);
    for (auto other : kAllShortcutActions) {
      // The action's own binding is no clash, so setting the same combination again is accepted.
      if (other == *action) continue;
      // Compares parsed keys, not text, so "alt+ctrl+keyr" clashes with "Ctrl+Alt+KeyR".
      if (effective_hotkey(data.prefs, other) == wanted)
        return refuse("Already used for \"" + std::string(action_label(other)) + "\".");
    }
    // A trial registration asks the system whether the combination is free. The program's own
    // bindings go first, or one it already holds would look taken. The second call ends the trial,
    // leaving nothing registered until register_all_shortcuts runs, which both paths below reach.
    hotkeys.unregister_all();
    const bool free = hotkeys.register_hotkey(wanted).has_value();
    hotkeys.unregister_all();
    if (!free) return refuse(kComboTakenText);
  }

  // An empty accelerator is stored as an entry and not erased, since erasing it would bring the
  // default back.
  data.prefs.shortcuts[std::string(action_text)] = accelerator;
  return apply_and_save(guard, data, hotkeys, refresh_tray);
}

std::expected<std::string, std::string> reset_shortcuts(Shortcuts& shortcuts, platform::GlobalHotkeys& hotkeys,
                                                        const TrayRefresh& refresh_tray) {
  auto guard = shortcuts.lock();
  ShortcutsData& data = shortcuts.data();
  data.paused = false;
  // Removes every override, including names that match no action, but leaves close_to_tray alone.
  data.prefs.shortcuts.clear();
  return apply_and_save(guard, data, hotkeys, refresh_tray);
}

void set_shortcuts_paused(Shortcuts& shortcuts, platform::GlobalHotkeys& hotkeys, bool paused) {
  auto guard = shortcuts.lock();
  ShortcutsData& data = shortcuts.data();
  // Repeating the current state does nothing, so a second resume does not register everything
  // again. The flag lives in memory only: write_prefs leaves it out, and a fresh start is not
  // paused.
  if (data.paused == paused) return;
  data.paused = paused;
  if (paused)
    hotkeys.unregister_all();
  else
    register_all_shortcuts(data, hotkeys);
}

std::optional<std::string> registered_accelerator(Shortcuts& shortcuts, ShortcutAction action) {
  auto guard = shortcuts.try_lock();
  if (!guard.owns_lock()) return std::nullopt;
  const ShortcutsData& data = shortcuts.data();
  // An action that is turned off has no error entry and passes this test; accelerator_for then
  // gives none for it.
  if (data.paused || data.errors.contains(std::string(action_name(action)))) return std::nullopt;
  return accelerator_for(data.prefs, action);
}

std::optional<ShortcutAction> action_for_hotkey(Shortcuts& shortcuts, const HotKey& key) {
  auto guard = shortcuts.try_lock();
  if (!guard.owns_lock()) return std::nullopt;
  // If the file gives two actions the same hot key, the first in kAllShortcutActions wins, which
  // is also the one registered first.
  for (auto action : kAllShortcutActions)
    if (effective_hotkey(shortcuts.data().prefs, action) == key) return action;
  return std::nullopt;
}

}  // namespace rozeviz
