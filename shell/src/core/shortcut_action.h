// The four actions shared by the global shortcuts, the tray, the second-launch
// option and the preferences file.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace rozeviz {

// Gives each action three fixed texts: an identifying name, a label for people and a default key
// combination. Switches over the enum supply the texts, while the reverse lookup walks the array
// of actions and compares names. A new action therefore needs an array entry as well as a case in
// each switch.
enum class ShortcutAction { ToggleRecording, ToggleWidget, ShowMain, ReadSelection };

// An action left out here is not found by action_from_name, even if action_name knows it.
inline constexpr std::array<ShortcutAction, 4> kAllShortcutActions = {
    ShortcutAction::ToggleRecording, ShortcutAction::ToggleWidget, ShortcutAction::ShowMain,
    ShortcutAction::ReadSelection};

constexpr std::string_view action_name(ShortcutAction a) noexcept {
  switch (a) {
    case ShortcutAction::ToggleRecording: return "toggle_recording";
    case ShortcutAction::ToggleWidget: return "toggle_widget";
    case ShortcutAction::ShowMain: return "show_main";
    case ShortcutAction::ReadSelection: return "read_selection";
  }
  return {};
}

constexpr std::string_view action_label(ShortcutAction a) noexcept {
  switch (a) {
    case ShortcutAction::ToggleRecording: return "Start / stop recording";
    case ShortcutAction::ToggleWidget: return "Show / hide widget";
    case ShortcutAction::ShowMain: return "Open RozevIZ";
    case ShortcutAction::ReadSelection: return "Read a load from selected text";
  }
  return {};
}

constexpr std::string_view default_accelerator(ShortcutAction a) noexcept {
  switch (a) {
    case ShortcutAction::ToggleRecording: return "Ctrl+Alt+KeyR";
    case ShortcutAction::ToggleWidget: return "Ctrl+Alt+KeyW";
    case ShortcutAction::ShowMain: return "Ctrl+Alt+KeyI";
    case ShortcutAction::ReadSelection: return "Ctrl+Alt+KeyT";
  }
  return {};
}

// Exact, case-sensitive match.
constexpr std::optional<ShortcutAction> action_from_name(std::string_view name) noexcept {
  // "show_main" matches on the third pass; "Show_Main" matches nothing and gives none.
  for (auto a : kAllShortcutActions)
    if (action_name(a) == name) return a;
  return std::nullopt;
}

}  // namespace rozeviz
