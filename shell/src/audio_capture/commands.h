// The capture's commands: the input devices, and starting and stopping a capture.
#pragma once

#include "audio_capture/capture_control.h"
#include "core/commands/command.h"
#include "load/extraction_store.h"
#include "platform/audio.h"

namespace rozeviz {

struct CaptureCommandHost {
  platform::AudioBackend& audio;
  CaptureState& capture;
  ExtractionStore& extraction;
  const CaptureServices& services;
};

CommandList capture_commands(CaptureCommandHost host);

}  // namespace rozeviz
