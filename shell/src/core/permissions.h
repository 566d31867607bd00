// What a page may ask of the shell itself, besides the program's own commands (which
// every page of ours may call): opening links and moving its window.
#pragma once

#include <optional>
#include <string_view>

namespace rozeviz {

enum class ShellOperation { OpenUrl, StartDragging, ToggleMaximize };

// The names the page scripts use; none for any other name.
std::optional<ShellOperation> shell_operation_from_name(std::string_view name) noexcept;
std::string_view shell_operation_name(ShellOperation op) noexcept;

// main and widget may open links and be dragged; every window may toggle maximise from a
// double press on its drag area; the call popup gets nothing else.
bool window_may(std::string_view label, ShellOperation op) noexcept;

}  // namespace rozeviz
