/*
 * Puts an icon with a menu in the notification area and keeps its texts in step with the capture
 * state and the shortcuts. setup_tray builds both, hangs a TrayItems object on the app and
 * subscribes to capture events; menu clicks then go to run_action or quit_app. A capture event
 * sets the flag in TrayItems and the tooltip, and refresh_tray_labels reads that flag back
 * together with the shortcuts. Without a successful setup there is no TrayItems, and a refresh
 * does nothing.
 */
#include "app/tray.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMetaObject>
#include <QSystemTrayIcon>

#include <mutex>

#include "core/events.h"
#include "app/shell_app.h"
#include "app/startup.h"
#include "app/actions.h"
#include "shortcuts/shortcuts.h"
#include "tray/tray_labels.h"

namespace rozeviz {
namespace {

// The items whose text changes, and the tray's own copy of whether a capture runs.
class TrayItems : public QObject {
 public:
  TrayItems(QAction* record, QAction* widget, QAction* open, QObject* parent)
      : QObject(parent), record(record), widget(widget), open(open) {
    setObjectName(QStringLiteral("TrayItems"));
  }
  // Borrowed: the menu owns the actions.
  QAction* record;
  QAction* widget;
  QAction* open;
  // Guards recording.
  std::mutex mu;
  bool recording = false;
};

// TrayItems has no Q_OBJECT, so the object name is what singles it out and must match the one set
// in the constructor. Null until setup_tray has made it.
TrayItems* tray_items(ShellApp& app) { return app.findChild<TrayItems*>(QStringLiteral("TrayItems"), Qt::FindDirectChildrenOnly); }

void on_capture_state_for_tray(ShellApp& app, const QString& payload) {
  const bool running = capture_state_running(payload.toStdString());
  if (TrayItems* items = tray_items(app)) {
    // Released before refresh_tray_labels below, which locks the same non-recursive mutex and
    // would otherwise deadlock.
    std::lock_guard lock(items->mu);
    items->recording = running;
  }
  if (QSystemTrayIcon* icon = app.tray())
    icon->setToolTip(QString::fromUtf8(running ? kTrayTooltipRecording : kTrayTooltip));
  refresh_tray_labels(app);
}

}  // namespace

std::expected<void, std::string> setup_tray(ShellApp& app) {
  // Leaves before anything is made, so tray_exists stays false: a minimised start then shows the
  // main window, and closing that window quits.
  if (!QSystemTrayIcon::isSystemTrayAvailable())
    return std::unexpected(std::string("no system tray is available on this desktop"));

  auto* menu = new QMenu();
  auto* record = menu->addAction(QStringLiteral("Start recording"));
  auto* widget = menu->addAction(QStringLiteral("Show / hide widget"));
  auto* open = menu->addAction(QStringLiteral("Open RozevIZ"));
  menu->addSeparator();
  auto* quit = menu->addAction(QStringLiteral("Quit RozevIZ"));
  record->setObjectName("record");
  widget->setObjectName("widget");
  open->setObjectName("open");
  quit->setObjectName("quit");

  auto* icon = new QSystemTrayIcon(QApplication::windowIcon(), &app);
  icon->setObjectName("main");
  icon->setToolTip(QString::fromUtf8(kTrayTooltip));
  icon->setContextMenu(menu);
  // setContextMenu does not take ownership and the menu has no parent, so its deletion is tied to
  // the app's.
  QObject::connect(&app, &QObject::destroyed, menu, &QObject::deleteLater);

  QObject::connect(record, &QAction::triggered, &app, [&app] { run_action(app, ShortcutAction::ToggleRecording); });
  QObject::connect(widget, &QAction::triggered, &app, [&app] { run_action(app, ShortcutAction::ToggleWidget); });
  QObject::connect(open, &QAction::triggered, &app, [&app] { run_action(app, ShortcutAction::ShowMain); });
  QObject::connect(quit, &QAction::triggered, &app, [&app] { quit_app(app); });
  // Trigger is a left click, delivered once the button is released.
  QObject::connect(icon, &QSystemTrayIcon::activated, &app, [&app](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::Trigger) run_action(app, ShortcutAction::ShowMain);
  });
  icon->show();
  app.set_tray(icon);
  // Owned by the app, and needed before the refresh on the next line, which finds it by name.
  new TrayItems(record, widget, open, &app);
  refresh_tray_labels(app);
  // Native listeners run on the main thread, whichever thread sent the event.
  app.listen_native(QString::fromLatin1(events::kCaptureState),
                    [&app](const QString& payload) { on_capture_state_for_tray(app, payload); });
  return {};
}

bool tray_exists(const ShellApp& app) { return app.tray() != nullptr; }

void refresh_tray_labels(ShellApp& app) {
  TrayItems* items = tray_items(app);
  if (!items) return;
  bool recording;
  {
    std::lock_guard lock(items->mu);
    recording = items->recording;
  }
  // Null until the preferences are loaded; the labels are then made without accelerators.
  Shortcuts* shortcuts = app.states().shortcuts.get();
  const TrayLabels labels = tray_labels(recording, [shortcuts](ShortcutAction a) -> std::optional<std::string> {
    return shortcuts ? registered_accelerator(*shortcuts, a) : std::nullopt;
  });
  items->record->setText(QString::fromStdString(labels.record));
  items->widget->setText(QString::fromStdString(labels.widget));
  items->open->setText(QString::fromStdString(labels.open));
}

void refresh_tray_labels_on_main_thread(ShellApp& app) {
  // Queued even when called on the main thread, so the texts change in a later turn of the event
  // loop, not before this returns.
  QMetaObject::invokeMethod(&app, [&app] { refresh_tray_labels(app); }, Qt::QueuedConnection);
}

}  // namespace rozeviz
