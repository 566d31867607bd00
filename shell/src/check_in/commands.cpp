#include "check_in/commands.h"

namespace rozeviz {
namespace {

using Host = CheckInCommandHost;

CommandResult capture_keep_listening(const Host& h, CommandCall&) {
  // The watchdog reads a new count as "still on the call".
  h.check_in.answers.fetch_add(1);
  h.clear_attention();
  return kNullAnswer;
}

constexpr std::array<HostCommand<Host>, 1> kCommands = {{
    {"capture_keep_listening", false, capture_keep_listening},
}};

}  // namespace

CommandList check_in_commands(CheckInCommandHost host) { return bind_commands(kCommands, std::move(host)); }

}  // namespace rozeviz
