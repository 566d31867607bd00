/*
 * Builds the tray icon with its menu and connects both to the program's actions. Without a system
 * tray, setup_tray fails before creating anything; otherwise it hands the finished icon to the
 * app, where tray_exists looks for it.
 */
#include "tray/tray.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include "lib/shell_app.h"
#include "lib/startup.h"

namespace rozeviz {

std::expected<void, std::string> setup_tray(ShellApp& app) {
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

  auto* icon = new QSystemTrayIcon(QIcon(QStringLiteral(":/rozeviz/icon.png")), &app);
  icon->setObjectName("main");
  icon->setToolTip(QStringLiteral("RozevIZ"));
  icon->setContextMenu(menu);
  // The icon is a child of the app, but setContextMenu takes no ownership, so the menu needs its
  // own deletion tied to the app's end.
  QObject::connect(&app, &QObject::destroyed, menu, &QObject::deleteLater);

  // Naming the app as context ends these connections when it is destroyed, so the captured
  // reference is not used afterwards.
  QObject::connect(record, &QAction::triggered, &app, [&app] { run_action(app, ShortcutAction::ToggleRecording); });
  QObject::connect(widget, &QAction::triggered, &app, [&app] { run_action(app, ShortcutAction::ToggleWidget); });
  QObject::connect(open, &QAction::triggered, &app, [&app] { run_action(app, ShortcutAction::ShowMain); });
  QObject::connect(quit, &QAction::triggered, &app, [&app] { quit_app(app); });
  QObject::connect(icon, &QSystemTrayIcon::activated, &app, [&app](QSystemTrayIcon::ActivationReason r) {
    // Trigger is the plain click; other reasons, such as a request for the context menu, must not
    // open the main window.
    if (r == QSystemTrayIcon::Trigger) run_action(app, ShortcutAction::ShowMain);
  });
  icon->show();
  app.set_tray(icon);
  return {};
}

bool tray_exists(const ShellApp& app) { return app.tray() != nullptr; }

}  // namespace rozeviz
