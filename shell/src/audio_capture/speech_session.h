// One capture's session with the speech service, run on the capture thread in a Qt event
// loop of its own: the socket (sender and reader), the level reporter and the audio side.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "audio_capture/capture_control.h"

namespace rozeviz {

// Opens the listen stream, streams the chosen source until the stop flag is set, closes
// the stream in order and sends `transcript:complete`. Answers the error text when the
// socket cannot be opened, the source id is refused or the audio side fails.
//
// Needs a QCoreApplication; runs a QEventLoop on the calling thread until it returns.
std::expected<void, std::string> run_speech_session(const CaptureRequest& request,
                                                    const std::shared_ptr<CaptureHandle>& handle,
                                                    const CaptureServices& services);

}  // namespace rozeviz
