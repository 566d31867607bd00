/*
 * Checks how separate lists of commands become one lookup table. Each list is bound to a host
 * object, the bound lists are joined, and a command is then found by name and run through its body
 * with a CommandCall. Joining can fail, so its result is tested before use.
 */
#include "core/commands/command.h"

#include <gtest/gtest.h>

namespace rozeviz {
namespace {

// Holds a reference, so copies made while binding still count into the test's own variable, which
// has to outlive the table.
struct Counter {
  int& calls;
};

CommandResult count(const Counter& h, CommandCall&) {
  ++h.calls;
  return std::to_string(h.calls);
}

CommandResult echo_caller(const Counter&, CommandCall& c) { return c.caller.toStdString(); }

constexpr std::array<HostCommand<Counter>, 2> kFirst = {{{"count", false, count}, {"echo_caller", true, echo_caller}}};
// Differs from count in letter case alone, so it is a separate command and no clash.
constexpr std::array<HostCommand<Counter>, 1> kSecond = {{{"Count", false, count}}};
// Clashes by name only; its flag and function differ from the first list's.
constexpr std::array<HostCommand<Counter>, 1> kClash = {{{"echo_caller", false, count}}};

TEST(CommandTable, JoinsTheListsAndFindsByExactName) {
  int calls = 0;
  auto table = CommandTable::join({bind_commands(kFirst, Counter{calls}), bind_commands(kSecond, Counter{calls})});
  ASSERT_TRUE(table) << table.error();
  const commands::CommandArgs args("count", "{}");
  // One call serves all the bodies, as count ignores it and echo_caller reads just the caller.
  CommandCall call{QStringLiteral("main"), args};

  const CommandDef* found = table->find("count");
  ASSERT_NE(found, nullptr);
  EXPECT_FALSE(found->async);
  EXPECT_EQ(found->body(call), "1");
  // Each list's body reaches the host it was bound with.
  EXPECT_EQ(table->find("Count")->body(call), "2");
  EXPECT_EQ(calls, 2);
  ASSERT_NE(table->find("echo_caller"), nullptr);
  EXPECT_TRUE(table->find("echo_caller")->async);
  EXPECT_EQ(table->find("echo_caller")->body(call), "main");

  for (std::string_view unknown : {"", "COUNT", "count ", "echo"}) EXPECT_EQ(table->find(unknown), nullptr) << unknown;
}

TEST(CommandTable, RefusesTwoCommandsOfOneName) {
  int calls = 0;
  auto table = CommandTable::join({bind_commands(kFirst, Counter{calls}), bind_commands(kClash, Counter{calls})});
  ASSERT_FALSE(table);
  EXPECT_EQ(table.error(), "the command echo_caller is listed twice");
}

}  // namespace
}  // namespace rozeviz
