// The load's commands: its fields, a reset, a page's edit shared with every window, and
// an extraction by the local model.
#pragma once

#include "core/commands/command.h"
#include "core/events.h"
#include "core/llm_config.h"
#include "load/extraction_store.h"

namespace rozeviz {

struct LoadCommandHost {
  ExtractionStore& extraction;
  ConfigState& config;
  // Thread-safe: the extraction runs on a worker.
  EventEmitter notify;  // not "emit": Qt defines that word away
};

CommandList load_commands(LoadCommandHost host);

}  // namespace rozeviz
