// The Exec value of a desktop entry, quoted so that each argument stays whole whatever
// characters it holds (blanks, quotes, dollar signs, backslashes, percent signs).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace rozeviz::platform {

// Arguments quoted and escaped by the Exec rules, then the whole value escaped as a
// desktop-entry string (so a backslash inside quotes is written as four).
std::string desktop_exec_value(std::span<const std::string> argv);

// The application entry of the per-user install: the launcher's Name, Comment and Icon, and
// the Exec value quoted as above.
std::string application_entry_text(const std::string& name, const std::string& comment,
                                   std::span<const std::string> argv, const std::string& icon);

// The autostart entry's whole text.
std::string autostart_entry_text(const std::string& name, std::span<const std::string> argv);

// Whether an autostart entry's text still starts the program: false when the desktop (or
// the user) turned it off with Hidden=true or X-GNOME-Autostart-enabled=false in its
// [Desktop Entry] group. Only that group counts, a key given twice keeps its last value,
// and a boolean is "true"/"1" or "false"/"0"; any other value leaves the key unset, as
// the desktop's own reader does.
bool autostart_entry_enabled(std::string_view text);

}  // namespace rozeviz::platform
