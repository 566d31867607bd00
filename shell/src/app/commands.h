// The application's own commands: its windows, the call popup, the clipboard, outside
// links and starting with the desktop session.
#pragma once

#include "core/commands/command.h"

namespace rozeviz {

class ShellApp;

struct AppCommandHost {
  ShellApp& app;
};

CommandList app_commands(ShellApp& app);

}  // namespace rozeviz
