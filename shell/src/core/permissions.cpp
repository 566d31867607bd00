/*
 * Translates request names to operations and back, and decides by window label which operation is
 * allowed.
 */
#include "core/permissions.h"

namespace rozeviz {

std::optional<ShellOperation> shell_operation_from_name(std::string_view name) noexcept {
  if (name == "plugin:opener|open_url") return ShellOperation::OpenUrl;
  if (name == "plugin:window|start_dragging") return ShellOperation::StartDragging;
  if (name == "plugin:window|toggle_maximize") return ShellOperation::ToggleMaximize;
  return std::nullopt;
}

// The spellings must match those in shell_operation_from_name, or a name would not convert back to
// its operation.
std::string_view shell_operation_name(ShellOperation op) noexcept {
  switch (op) {
    case ShellOperation::OpenUrl: return "plugin:opener|open_url";
    case ShellOperation::StartDragging: return "plugin:window|start_dragging";
    case ShellOperation::ToggleMaximize: return "plugin:window|toggle_maximize";
  }
  return {};
}

bool window_may(std::string_view label, ShellOperation op) noexcept {
  switch (op) {
    case ShellOperation::OpenUrl:
    case ShellOperation::StartDragging:
      return label == "main" || label == "widget";
    // The labels are listed even here, so an unknown one such as "other" falls to false.
    case ShellOperation::ToggleMaximize:
      return label == "main" || label == "widget" || label == "callprompt";
  }
  return false;
}

}  // namespace rozeviz
