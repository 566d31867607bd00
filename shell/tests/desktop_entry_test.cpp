/*
 * Checks the text of Linux desktop entries, both as written and as read back. For the Exec value,
 * a small launcher-like parser in this file splits the written text into arguments again, so the
 * tests compare what would be started and not only the escaping. Both the autostart entry and the
 * entry an install writes go through it. The last tests cover the opposite direction: deciding
 * from an entry's text whether autostart is on.
 */
#include "platform/linux/desktop_entry.h"
#include "updater/install.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using rozeviz::platform::autostart_entry_text;
using rozeviz::platform::desktop_exec_value;

// Undoes the two layers of a desktop entry's Exec value the way a launcher reads it:
// string escapes first, then the quoting rules.
std::vector<std::string> launcher_argv(const std::string& value) {
  // First layer, over the whole value before any quote is looked at. Doing it second would take
  // the quoting layer's backslashes for string escapes.
  std::string unescaped;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char n = value[++i];
      unescaped += n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
    } else {
      unescaped += value[i];
    }
  }
  std::vector<std::string> argv;
  std::string cur;
  // in_arg is kept apart from cur so that an empty quoted argument still counts as one, although
  // it adds no characters.
  bool quoted = false, in_arg = false;
  for (std::size_t i = 0; i < unescaped.size(); ++i) {
    const char c = unescaped[i];
    if (quoted) {
      // Inside quotes a backslash makes the next character literal, so an escaped quote does not
      // end the argument. A doubled percent sign gives one, since a single one would start a field
      // code.
      if (c == '\\' && i + 1 < unescaped.size()) cur += unescaped[++i];
      else if (c == '"') quoted = false;
      else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') cur += unescaped[++i];
      else cur += c;
    } else if (c == '"') {
      quoted = in_arg = true;
    } else if (c == ' ') {
      // Several blanks in a row end one argument and do not produce empty ones.
      if (in_arg) argv.push_back(cur);
      cur.clear();
      in_arg = false;
    } else {
      cur += c;
      in_arg = true;
    }
  }
  // The last argument has no blank after it, so it is added here.
  if (in_arg) argv.push_back(cur);
  return argv;
}

TEST(DesktopEntry, ExecKeepsAwkwardPathsWhole) {
  // Between them the paths hold a blank, a double quote, a dollar sign, backticks, a percent sign
  // and a backslash, which all need care in an Exec value.
  const std::vector<std::vector<std::string>> cases = {
      {"/opt/RozevIZ/rozeviz", "--minimized"},
      {"/home/ann/My Apps/rozeviz", "--minimized"},
      {"/home/o\"brien/rozeviz", "--minimized"},
      {"/home/x/$HOME`id`/100%/back\\slash/rozeviz", "--minimized"},
  };
  for (const auto& argv : cases) {
    const std::string value = desktop_exec_value(argv);
    EXPECT_EQ(launcher_argv(value), argv) << value;
    // A raw line break would end the key's line and cut the value short.
    EXPECT_EQ(value.find('\n'), std::string::npos);
  }
  // One backslash in the path becomes four: quoting doubles it, then the string escapes double
  // both again. The blank needs nothing beyond the quotes.
  EXPECT_EQ(desktop_exec_value(std::vector<std::string>{"/a b/c\\d", "--minimized"}),
            R"("/a b/c\\\\d" "--minimized")");
}

TEST(DesktopEntry, EntryText) {
  const std::vector<std::string> argv{"/usr/bin/rozeviz", "--minimized"};
  EXPECT_EQ(autostart_entry_text("RozevIZ", argv),
            "[Desktop Entry]\nType=Application\nName=RozevIZ\nExec=\"/usr/bin/rozeviz\" \"--minimized\"\n"
            "X-GNOME-Autostart-enabled=true\n");
}

// The launcher entry an install writes (by the updater and by the first install) keeps an
// install folder with awkward characters whole, as the autostart entry does.
TEST(DesktopEntry, TheInstallsEntryLaunchesItsProgramWhateverTheFolder) {
  for (const std::string root : {"/home/ann/.local/share/rozeviz", "/home/x/My Apps/100%/back\\slash/$HOME`id`/\"q\"/rozeviz"}) {
    const std::string text = rozeviz::updater::desktop_entry_text(root);
    // Six is the length of the search text, line break included, so this is where the value
    // starts. The leading break keeps the match at the start of a line.
    const auto exec_at = text.find("\nExec=") + 6;
    const std::string exec = text.substr(exec_at, text.find('\n', exec_at) - exec_at);
    EXPECT_EQ(launcher_argv(exec), std::vector<std::string>{root + "/current/rozeviz"}) << text;
    // The icon's path goes through the string escapes alone (a backslash doubled).
    std::string icon;
    // Built by hand as the expected value: blanks, quotes, percent and dollar signs stay as they
    // are, because an icon path is not split into arguments.
    for (char c : root + "/current/rozeviz.png") icon += c == '\\' ? std::string("\\\\") : std::string(1, c);
    EXPECT_NE(text.find("\nIcon=" + icon + "\n"), std::string::npos) << text;
    EXPECT_TRUE(text.starts_with("[Desktop Entry]\nType=Application\nName=RozevIZ\n")) << text;
  }
}

}  // namespace

namespace {

TEST(AutostartEntryEnabled, ReadsTheDesktopsOffSwitches) {
  struct Case { const char* text; bool enabled; };
  // Autostart is on unless a key in the [Desktop Entry] group says otherwise: Hidden as true or 1,
  // or X-GNOME-Autostart-enabled as false or 0. Either one is enough.
  const Case cases[] = {
      {"[Desktop Entry]\nType=Application\nExec=rozeviz\n", true},
      {"[Desktop Entry]\nExec=rozeviz\nX-GNOME-Autostart-enabled=true\n", true},
      {"[Desktop Entry]\nExec=rozeviz\nHidden=true\n", false},
      {"[Desktop Entry]\nExec=rozeviz\nHidden=1\n", false},
      {"[Desktop Entry]\nExec=rozeviz\nHidden=false\n", true},
      {"[Desktop Entry]\nExec=rozeviz\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled = false \r\n", false},   // blanks and CRLF
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=0\n", false},
      {"[Desktop Entry]\nHidden=true\nHidden=false\n", true},                // the last one counts
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\nX-GNOME-Autostart-enabled=true\n", true},
      {"[Desktop Entry]\nHidden=yes\n", true},                               // not a boolean: unset
      {"[Desktop Entry]\n# Hidden=true\n", true},                            // a comment
      {"[Desktop Entry]\nHidden[de]=true\n", true},                          // another key
      {"[Desktop Action quit]\nHidden=true\n[Desktop Entry]\nExec=x\n", true},  // another group
      {"[Desktop Entry]\nExec=x\n[Other]\nX-GNOME-Autostart-enabled=false\n", true},
      {"Hidden=true\n[Desktop Entry]\nExec=x\n", true},                      // before any group
      {"", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rozeviz::platform::autostart_entry_enabled(c.text), c.enabled) << c.text;
}

TEST(AutostartEntryEnabled, OurOwnEntryCountsAsOn) {
  const std::vector<std::string> argv{"/opt/rozeviz/rozeviz", "--minimized"};
  // Ties writer and reader together: the text written when autostart is turned on has to be read
  // as on.
  EXPECT_TRUE(rozeviz::platform::autostart_entry_enabled(autostart_entry_text("RozevIZ", argv)));
}

}  // namespace
