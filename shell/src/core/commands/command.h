// A command the pages call by name: where it runs, its body, and the table that finds it.
// Each domain lists its own commands over the small part of the application it needs (its
// host); the application joins the lists into one table.
#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/commands/args.h"

namespace rozeviz {

struct CommandCall {
  QString caller;  // the calling window's label
  const commands::CommandArgs& args;
};

// The answer's JSON text, or the error text the page's call rejects with.
using CommandResult = std::expected<std::string, std::string>;

inline constexpr char kNullAnswer[] = "null";
// An asynchronous command that ended the process answers nothing.
inline constexpr std::string_view kNoAnswer = "\x01no answer";

struct CommandDef {
  std::string_view name;
  bool async;  // runs as a task on the worker pool instead of the UI thread
  std::function<CommandResult(CommandCall&)> body;
};

using CommandList = std::vector<CommandDef>;

// One line of a domain's list: the body gets the domain's host with the call.
template <class Host>
struct HostCommand {
  std::string_view name;
  bool async;
  CommandResult (*body)(const Host&, CommandCall&);
};

// The list over one host, which the commands share (a host holds references to what
// lives as long as the application, so it is small to keep).
template <class Host, std::size_t N>
CommandList bind_commands(const std::array<HostCommand<Host>, N>& list, Host host) {
  auto shared = std::make_shared<const Host>(std::move(host));
  CommandList out;
  out.reserve(N);
  for (const auto& c : list)
    out.push_back(CommandDef{c.name, c.async, [shared, body = c.body](CommandCall& call) { return body(*shared, call); }});
  return out;
}

class CommandTable {
 public:
  // All the lists' commands; refused, naming it, when two of them share a name.
  static std::expected<CommandTable, std::string> join(std::vector<CommandList> lists);

  // Exact, case-sensitive match; none for any other name.
  const CommandDef* find(std::string_view name) const noexcept;

 private:
  std::vector<CommandDef> defs_;
};

}  // namespace rozeviz
