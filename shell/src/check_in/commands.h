// The check-in's command: the dispatcher answers that the call goes on.
#pragma once

#include <functional>

#include "audio_capture/capture_state.h"
#include "core/commands/command.h"

namespace rozeviz {

struct CheckInCommandHost {
  CheckInState& check_in;
  // Takes back the main window's request for the user's attention. UI thread.
  std::function<void()> clear_attention;
};

CommandList check_in_commands(CheckInCommandHost host);

}  // namespace rozeviz
