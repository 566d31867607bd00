// One application object for the tests that need Qt's event loop or widgets: a widget
// application, on the offscreen platform when there is no display.
#pragma once

#include <QApplication>

namespace rozeviz::testing {

// False when another test of this run already made a non-widget application.
inline bool ensure_widget_app() {
  if (QCoreApplication::instance()) return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
  if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "rozeviz_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  return true;
}

}  // namespace rozeviz::testing
