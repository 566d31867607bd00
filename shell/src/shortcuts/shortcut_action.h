// The four actions shared by the global shortcuts, the tray, the second-launch
// option and the preferences file.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace rozeviz {

enum class ShortcutAction { ToggleRecording, ToggleWidget, ShowMain, ReadSelection };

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

// Exact, case-sensitive match.
constexpr std::optional<ShortcutAction> action_from_name(std::string_view name) noexcept {
  for (auto a : kAllShortcutActions)
    if (action_name(a) == name) return a;
  return std::nullopt;
}

}  // namespace rozeviz
