/*
 * Builds desktop entry texts and reads back whether an autostart entry is switched on. Writing
 * goes through two layers in a fixed order: each argument is quoted for Exec, then the joined line
 * is escaped as a string value. Reading is a single pass over the lines that keeps the last state
 * of two keys.
 */
#include "platform/linux/desktop_entry.h"

#include <optional>

namespace rozeviz::platform {
namespace {

// Quotes even plain or empty arguments, so an empty one still counts as an argument. For example,
// 50% becomes "50%%" and a$b becomes "a\$b".
std::string quote_exec_arg(const std::string& arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';  // a literal percent; a single one would start a field code
    out += c;
  }
  return out + "\"";
}

// The general string escapes, applied to the value after the Exec quoting.
std::string escape_string_value(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::optional<bool> entry_boolean(std::string_view value) {
  value = trim(value);
  if (value == "true" || value == "1") return true;
  if (value == "false" || value == "0") return false;
  return std::nullopt;
}

}  // namespace

bool autostart_entry_enabled(std::string_view text) {
  bool in_main_group = false;
  std::optional<bool> hidden, gnome_enabled;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    // A last line without a newline uses up the rest of the text, so the loop ends.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Any other group header switches reading off until the main group's header comes again.
      in_main_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_main_group) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, eq));
    const std::string_view value = line.substr(eq + 1);
    // An unreadable value is stored too: Hidden=true followed by Hidden=maybe ends up unset.
    if (key == "Hidden") hidden = entry_boolean(value);
    else if (key == "X-GNOME-Autostart-enabled") gnome_enabled = entry_boolean(value);
  }
  // An unset optional equals neither true nor false, so an entry with neither key counts as
  // enabled.
  return hidden != true && gnome_enabled != false;
}

std::string desktop_exec_value(std::span<const std::string> argv) {
  std::string exec;
  for (const auto& a : argv) {
    if (!exec.empty()) exec += ' ';
    exec += quote_exec_arg(a);
  }
  // Escaping comes last, so the backslash added by quoting is doubled: "a\$b" is written as
  // "a\\$b".
  return escape_string_value(exec);
}

std::string application_entry_text(const std::string& name, const std::string& comment,
                                   std::span<const std::string> argv, const std::string& icon) {
  return "[Desktop Entry]\nType=Application\nName=" + escape_string_value(name) + "\nComment=" +
         escape_string_value(comment) + "\nExec=" + desktop_exec_value(argv) + "\nIcon=" + escape_string_value(icon) +
         "\nCategories=Office;\nTerminal=false\n";
}

std::string autostart_entry_text(const std::string& name, std::span<const std::string> argv) {
  return "[Desktop Entry]\nType=Application\nName=" + escape_string_value(name) + "\nExec=" +
         desktop_exec_value(argv) + "\nX-GNOME-Autostart-enabled=true\n";
}

}  // namespace rozeviz::platform
