// The read_selection action's read in the running program.
#pragma once

#include <QObject>

#include <functional>

#include "selection/selection_reader.h"

namespace rozeviz {

// Main thread; returns at once. The result is delivered on the thread of `ui`. A press
// while a read runs is dropped.
void start_selection_read(QObject& ui, std::function<void(const SelectionResult&)> deliver);

}  // namespace rozeviz
