// The commands the pages call by name: where each runs and its body.
#pragma once

#include <QString>

#include <expected>
#include <string>
#include <string_view>

#include "core/commands/args.h"

namespace rozeviz {

class ShellApp;

struct CommandCall {
  ShellApp& app;
  QString caller;  // the calling window's label
  const commands::CommandArgs& args;
};

// The answer's JSON text, or the error text the page's call rejects with.
using CommandResult = std::expected<std::string, std::string>;
using CommandBody = CommandResult (*)(CommandCall&);

// An asynchronous command that ended the process answers nothing.
inline constexpr std::string_view kNoAnswer = "\x01no answer";

struct CommandDef {
  std::string_view name;
  bool async;  // runs as a task on the worker pool instead of the UI thread
  CommandBody body;
};

// Exact, case-sensitive match; none for any other name.
const CommandDef* find_command(std::string_view name) noexcept;

}  // namespace rozeviz
