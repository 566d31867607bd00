/*
 * Scans the launch arguments in order, without changing them or reporting errors.
 */
#include "core/cli_args.h"

#include <algorithm>
#include <string_view>

namespace rozeviz {

bool has_minimized_arg(std::span<const std::string> args) noexcept {
  return std::ranges::any_of(args, [](const std::string& a) { return a == kMinimizedArg; });
}

std::optional<ShortcutAction> parse_action_arg(std::span<const std::string> args) noexcept {
  constexpr std::string_view kFlag = "--action";
  constexpr std::string_view kFlagEq = "--action=";
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    if (a == kFlag) {
      if (i + 1 >= args.size()) return std::nullopt;
      // The first flag settles the result: with "--action bad --action=NAME" the second is not
      // looked at. A flag in last place has no name and gives none.
      return action_from_name(args[i + 1]);
    }
    if (a.starts_with(kFlagEq)) return action_from_name(a.substr(kFlagEq.size()));
  }
  return std::nullopt;
}

}  // namespace rozeviz
