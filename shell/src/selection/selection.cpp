/*
 * Starts a selection read on the process-wide SelectionReads and posts its result to the event
 * loop of the thread `ui` lives in.
 */
#include "selection/selection.h"

#include <QMetaObject>

#include "platform/selection.h"

namespace rozeviz {
namespace {

SelectionReads& selection_reads() {
  static auto* reads = new SelectionReads();  // never destroyed: a worker may outlive the loop
  return *reads;
}

}  // namespace

void start_selection_read(QObject& ui, std::function<void(const SelectionResult&)> deliver) {
  selection_reads().start(platform::make_selection_ports,
                          [&ui, deliver = std::move(deliver)](SelectionResult result) {
                            // Queued, so `deliver` runs in ui's thread whichever thread finishes
                            // the read; `ui` is held by reference and must still exist then.
                            QMetaObject::invokeMethod(
                                &ui, [deliver, result = std::move(result)] { deliver(result); },
                                Qt::QueuedConnection);
                          });
}

}  // namespace rozeviz
