// The life of the process: start-up, the setup step, a second launch, the main window's
// close request and the end.
#pragma once

#include <QStringList>

#include "app/actions.h"

namespace rozeviz {

class ShellApp;

// The program's entry point; returns the process exit code (0, or 101 when start-up
// cannot go on).
int run(int argc, char** argv);

void setup_app(ShellApp& app, const QStringList& args);
void on_second_instance(ShellApp& app, const QStringList& args, const QString& cwd);
void on_main_window_close_requested(ShellApp& app);
void quit_app(ShellApp& app);
void show_main_window(ShellApp& app);

// With ROZEVIZ_START_TIMELINE set, one line on stderr per step of the start: the wall clock
// in milliseconds and the step, so a benchmark can lay them beside its own launch time.
void start_mark(const char* step);

}  // namespace rozeviz
