// The updater's command: check, download, verify, install and restart into the update.
#pragma once

#include <QObject>

#include <functional>

#include "core/commands/command.h"
#include "core/events.h"

namespace rozeviz {

struct UpdaterCommandHost {
  // Thread-safe: the install runs on a worker.
  EventEmitter notify;  // not "emit": Qt defines that word away
  // The restart starts the new version and ends this one on this object's thread.
  QObject& ui;
  std::function<void()> quit;
};

CommandList updater_commands(UpdaterCommandHost host);

}  // namespace rozeviz
