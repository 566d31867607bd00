// Every command the pages call by name: the domains' lists joined into one table.
#pragma once

#include "core/commands/command.h"

namespace rozeviz {

class ShellApp;

// Ends the process, naming the name, when two lists hold a command of one name.
CommandTable app_command_table(ShellApp& app);

}  // namespace rozeviz
