// The read_selection action in the running program.
#pragma once

#include "selection/selection_reader.h"

namespace rozeviz {

class ShellApp;

// Main thread; returns at once. A press while a read runs is dropped.
void start_selection_read(ShellApp& app);
// Main thread: brings up the widget when it is hidden, then tells every page.
void emit_selection_result(ShellApp& app, const SelectionResult& result);

}  // namespace rozeviz
