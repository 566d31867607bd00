// Accelerator strings ("Ctrl+Alt+KeyR"): modifiers, then one W3C KeyboardEvent `code`.
// Two strings denote the same hot key when they parse to the same modifier set and key.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/hotkeys.h"

namespace rozeviz {

// Every key code the parser takes, canonically spelled.
std::span<const std::string_view> known_key_codes() noexcept;

// Case-insensitive; also takes the modifier aliases Control, Option, Cmd, Command and
// CmdOrCtrl / CmdOrControl / CommandOrCtrl / CommandOrControl (Ctrl on this system).
std::optional<HotKey> parse_accelerator(std::string_view text);

inline constexpr char kUnsupportedComboText[] = "That key combination isn't supported.";
inline constexpr char kNeedsModifierText[] = "Include Ctrl, Alt or Win so the shortcut doesn't block normal typing.";
inline constexpr char kComboTakenText[] = "Another app is already using this combination.";

// The hot key, or the message for the dispatcher.
std::variant<HotKey, std::string> validate_accelerator(std::string_view text);

// The display form used by the tray: Ctrl+Alt+KeyR -> Ctrl+Alt+R, Super -> Win.
std::string split_accelerator(std::string_view accelerator);

}  // namespace rozeviz
