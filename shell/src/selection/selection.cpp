#include "selection/selection.h"

#include <QMetaObject>

#include "lib/events.h"
#include "lib/json/json_value.h"
#include "lib/shell_app.h"
#include "platform/selection.h"
#include "shortcuts/actions.h"

namespace rozeviz {
namespace {

SelectionReads& selection_reads() {
  static auto* reads = new SelectionReads();  // never destroyed: a worker may outlive the loop
  return *reads;
}

}  // namespace

void start_selection_read(ShellApp& app) {
  selection_reads().start(platform::make_selection_ports, [&app](SelectionResult result) {
    QMetaObject::invokeMethod(
        &app, [&app, result = std::move(result)] { emit_selection_result(app, result); }, Qt::QueuedConnection);
  });
}

void emit_selection_result(ShellApp& app, const SelectionResult& result) {
  if (!is_widget_window_visible(app)) {
    if (auto shown = toggle_widget(app); !shown) report_widget_toggle_failure(shown.error());
  }
  std::string payload;
  json::append_json_string(payload, result.text);
  app.emit_all(QString::fromLatin1(result.ok ? events::kSelectionCaptured : events::kSelectionFailed),
               QString::fromStdString(payload));
}

}  // namespace rozeviz
