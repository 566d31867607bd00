/*
 * Joins the domains' command lists into the table that ShellApp::dispatch searches by name,
 * handing each list the states, services and callbacks it works with.
 */
#include "app/command_table.h"

#include <QMetaObject>

#include <cstdio>
#include <cstdlib>

#include "app/commands.h"
#include "app/shell_app.h"
#include "app/startup.h"
#include "app/tray.h"
#include "audio_capture/commands.h"
#include "check_in/commands.h"
#include "load/commands.h"
#include "rc_credentials/commands.h"
#include "shortcuts/commands.h"
#include "updater/commands.h"
#include "widget/commands.h"

namespace rozeviz {

// The ShellApp constructor calls this last, after the audio backend and capture services are set,
// since the lists are built from them. The callbacks keep a reference to the app, so it must
// outlive the table.
CommandTable app_command_table(ShellApp& app) {
  AppStates& states = app.states();
  std::vector<CommandList> lists;
  lists.push_back(app_commands(app));
  lists.push_back(capture_commands({app.audio(), states.capture, states.extraction, app.capture_services()}));
  // Withdraws the attention request that ShellApp::start_check_in makes when it raises the main
  // window.
  lists.push_back(check_in_commands({states.check_in, [&app] { app.set_main_attention(false); }}));
  lists.push_back(load_commands({states.extraction, states.config, app.event_sink()}));
  lists.push_back(shortcut_commands({states.shortcuts, [&app] { return app.hotkeys(); },
                                     [&app] { refresh_tray_labels_on_main_thread(app); }}));
  lists.push_back(widget_commands({app.widget_windows(), states.widget_pos}));
  lists.push_back(updater_commands({app.event_sink(), app, [&app] { quit_app(app); }}));
  lists.push_back(rc_credentials_commands({states.rc_access}));
  auto table = CommandTable::join(std::move(lists));
  if (!table) {
    std::fprintf(stderr, "rozeviz: %s\n", table.error().c_str());
    std::abort();
  }
  // Moves the table out of the expected; a plain return of *table would ask for a copy.
  return std::move(*table);
}

}  // namespace rozeviz
