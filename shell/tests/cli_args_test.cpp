/*
 * Checks how the command line is read for two things: starting minimized and running a shortcut
 * action. Both functions get the whole argument list, program path included, and each table row
 * pairs such a list with the exact result.
 */
#include "core/cli_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using rozeviz::ShortcutAction;

namespace {

using Args = std::vector<std::string>;

// Matching is on the whole argument with its case, so a value, a trailing space or an extra dash
// makes it a different argument.
TEST(MinimizedArg, OnlyTheExactArgumentCounts) {
  struct Case { Args args; bool expected; };
  const Case cases[] = {
      {{"/opt/rozeviz"}, false},
      {{"/opt/rozeviz", "--minimized"}, true},
      {{"/opt/rozeviz", "--other", "--minimized", "x"}, true},
      {{"--minimized"}, true},  // the program path slot counts too
      {{"/opt/rozeviz", "--Minimized"}, false},
      {{"/opt/rozeviz", "-minimized"}, false},
      {{"/opt/rozeviz", "---minimized"}, false},
      {{"/opt/rozeviz", "--minimized=true"}, false},
      {{"/opt/rozeviz", "--minimized "}, false},
      {{"/opt/rozeviz", "--minimize"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rozeviz::has_minimized_arg(c.args), c.expected)
        << "args: " << testing::PrintToString(c.args);
  }
}

TEST(ParseActionArg, Table) {
  struct Case { Args args; std::optional<ShortcutAction> expected; };
  // The name may follow as the next argument or after an equals sign. The first action argument
  // decides alone: a bad name there gives no action even if a valid one comes later, and in the
  // last row show_main wins over toggle_widget.
  const Case cases[] = {
      {{"app"}, std::nullopt},
      {{"app", "--action", "show_main"}, ShortcutAction::ShowMain},
      {{"app", "--action", "toggle_widget"}, ShortcutAction::ToggleWidget},
      {{"app", "--action=read_selection"}, ShortcutAction::ReadSelection},
      {{"app", "--action=toggle_recording"}, ShortcutAction::ToggleRecording},
      {{"app", "--action"}, std::nullopt},                        // last argument
      {{"app", "--action", "Show_Main"}, std::nullopt},           // case-sensitive
      {{"app", "--action", "launch"}, std::nullopt},
      {{"app", "--action="}, std::nullopt},
      {{"app", "--action", "--action=show_main"}, std::nullopt},  // whole argument is the name
      {{"app", "--action", "bogus", "--action", "show_main"}, std::nullopt},  // only the first counts
      {{"app", "--minimized"}, std::nullopt},
      {{"app", "--actions", "show_main"}, std::nullopt},
      {{"app", "x", "--action=show_main", "--action", "toggle_widget"}, ShortcutAction::ShowMain},
  };
  for (const auto& c : cases) {
    // The arguments are printed on failure because rows have no name of their own.
    EXPECT_EQ(rozeviz::parse_action_arg(c.args), c.expected)
        << "args: " << testing::PrintToString(c.args);
  }
}

}  // namespace
