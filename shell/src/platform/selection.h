// The desktop side of reading selected text: key state and the selected text, through a
// display connection of the read's own (it runs on a worker thread).
#pragma once

#include <memory>

#include "selection/selection_reader.h"

namespace rozeviz::platform {

// None when there is no display to read from.
std::unique_ptr<SelectionPorts> make_selection_ports();

}  // namespace rozeviz::platform
