#include "platform/linux/desktop_entry.h"

namespace rozeviz::platform {
namespace {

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

}  // namespace

std::string desktop_exec_value(std::span<const std::string> argv) {
  std::string exec;
  for (const auto& a : argv) {
    if (!exec.empty()) exec += ' ';
    exec += quote_exec_arg(a);
  }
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
