// Launch arguments: "--minimized" for the instance that starts, "--action" only for
// a second launch handed over to the running instance.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "core/shortcut_action.h"

namespace rozeviz {

inline constexpr char kMinimizedArg[] = "--minimized";

// True when any argument (the program path included) is exactly "--minimized".
bool has_minimized_arg(std::span<const std::string> args) noexcept;

// The first "--action NAME" or "--action=NAME" counts; NAME must be one of the four
// action names exactly.
std::optional<ShortcutAction> parse_action_arg(std::span<const std::string> args) noexcept;

}  // namespace rozeviz
