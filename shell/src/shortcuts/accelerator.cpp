/*
 * Turns accelerator text into hot keys and into the text shown to the user. Parsing splits at each
 * '+', takes the tokens before the last as modifiers and looks up the last in the table of key
 * codes. Validation then demands a modifier other than Shift. The display form shares the split
 * but never parses, so it also handles text that denotes no hot key.
 */
#include "shortcuts/accelerator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace rozeviz {
namespace {

constexpr auto kCodes = std::to_array<std::string_view>({
    "KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG", "KeyH", "KeyI", "KeyJ", "KeyK", "KeyL", "KeyM",
    "KeyN", "KeyO", "KeyP", "KeyQ", "KeyR", "KeyS", "KeyT", "KeyU", "KeyV", "KeyW", "KeyX", "KeyY", "KeyZ",
    "Digit0", "Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "Digit6", "Digit7", "Digit8", "Digit9",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24",
    "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight",
    "Space", "Enter", "Tab", "Escape", "Backspace", "Delete", "Insert", "Home", "End", "PageUp", "PageDown",
    "Backquote", "Minus", "Equal", "BracketLeft", "BracketRight", "Backslash", "Semicolon", "Quote",
    "Comma", "Period", "Slash", "IntlBackslash",
    "Numpad0", "Numpad1", "Numpad2", "Numpad3", "Numpad4", "Numpad5", "Numpad6", "Numpad7", "Numpad8",
    "Numpad9", "NumpadAdd", "NumpadSubtract", "NumpadMultiply", "NumpadDivide", "NumpadDecimal", "NumpadEnter",
    "PrintScreen", "Pause", "ScrollLock",
});

// The unsigned char casts matter: std::tolower is undefined for negative values, which a plain
// char can hold for non-ASCII bytes.
bool iequals(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view s) noexcept {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Several names share one bit, so "Control" and "CmdOrCtrl" parse alike, while "Cmd" alone gives
// kModSuper.
std::optional<std::uint8_t> modifier_bit(std::string_view token) noexcept {
  struct Alias {
    std::string_view name;
    std::uint8_t bit;
  };
  static constexpr Alias kAliases[] = {
      {"Ctrl", kModCtrl},         {"Control", kModCtrl},       {"CmdOrCtrl", kModCtrl},
      {"CmdOrControl", kModCtrl}, {"CommandOrCtrl", kModCtrl}, {"CommandOrControl", kModCtrl},
      {"Alt", kModAlt},           {"Option", kModAlt},         {"Shift", kModShift},
      {"Super", kModSuper},       {"Cmd", kModSuper},          {"Command", kModSuper},
  };
  for (const auto& a : kAliases)
    if (iequals(a.name, token)) return a.bit;
  return std::nullopt;
}

// Yields at least one piece, which lets parse_accelerator call back() unchecked. Empty pieces are
// kept: "Ctrl+" gives "Ctrl" and "", and the empty key is then refused. The views point into the
// argument and must not outlive its text.
std::vector<std::string_view> split_plus(std::string_view text) {
  std::vector<std::string_view> out;
  for (;;) {
    const auto at = text.find('+');
    out.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return out;
    text.remove_prefix(at + 1);
  }
}

}  // namespace

std::span<const std::string_view> known_key_codes() noexcept { return kCodes; }

std::optional<HotKey> parse_accelerator(std::string_view text) {
  const auto tokens = split_plus(text);
  HotKey key;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    auto bit = modifier_bit(trim(tokens[i]));
    if (!bit) return std::nullopt;
    // Or-ing the bits makes order and repeats irrelevant: "Shift+Ctrl+Ctrl+KeyA" gives the same
    // modifiers as "Ctrl+Shift+KeyA".
    key.modifiers |= *bit;
  }
  const std::string_view last = trim(tokens.back());
  const auto code = std::ranges::find_if(kCodes, [&](std::string_view c) { return iequals(c, last); });
  if (code == kCodes.end()) return std::nullopt;
  // The table's spelling is stored, not the caller's, so "keya" and "KeyA" give the same code.
  key.code = std::string(*code);
  return key;
}

std::variant<HotKey, std::string> validate_accelerator(std::string_view text) {
  auto key = parse_accelerator(text);
  if (!key) return std::string(kUnsupportedComboText);
  // Shift alone does not count, since Shift+KeyA is ordinary typing. The rule covers every key, so
  // a bare F5 is refused too.
  if (!(key->modifiers & (kModCtrl | kModAlt | kModSuper))) return std::string(kNeedsModifierText);
  return *std::move(key);
}

std::string split_accelerator(std::string_view accelerator) {
  std::string out;
  bool first = true;
  for (std::string_view piece : split_plus(accelerator)) {
    piece = trim(piece);
    // Unlike the parser, these tests are case-sensitive: "Digit1" becomes "1" and "ArrowUp"
    // becomes "Up", but "keyr" stays as it is.
    if (piece.size() >= 3 && piece.starts_with("Key"))
      piece.remove_prefix(3);
    else if (piece.size() >= 5 && (piece.starts_with("Digit") || piece.starts_with("Arrow")))
      piece.remove_prefix(5);
    else if (piece == "Super")
      piece = "Win";
    // A flag decides, not whether the output is empty, so an empty first piece keeps its plus
    // sign: "+KeyA" becomes "+A".
    if (!first) out += '+';
    out += piece;
    first = false;
  }
  return out;
}

}  // namespace rozeviz
