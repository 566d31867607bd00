// The Exec value of a desktop entry, quoted so that each argument stays whole whatever
// characters it holds (blanks, quotes, dollar signs, backslashes, percent signs).
#pragma once

#include <span>
#include <string>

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

}  // namespace rozeviz::platform
