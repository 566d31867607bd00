/*
 * Adapts the capture functions to the pages' command interface. Each handler reads its arguments
 * from the call, passes them on with the host's state and services, and answers JSON text or an
 * error sentence. The host holds references, so what they refer to must live as long as the
 * commands can be called.
 */
#include "audio_capture/commands.h"

#include "audio_capture/sources.h"

namespace rozeviz {
namespace {

using Host = CaptureCommandHost;

CommandResult list_devices_cmd(const Host& h, CommandCall&) { return audio_devices_json(list_devices(h.audio)); }

CommandResult is_capture_running_cmd(const Host& h, CommandCall&) {
  return is_capture_running(h.capture) ? "true" : "false";
}

CommandResult start_capture(const Host& h, CommandCall& c) {
  // Arguments are read in turn and the first failure is returned, so nothing starts on a partly
  // read request.
  auto device = c.args.string("deviceId");
  if (!device) return std::unexpected(device.error());
  auto mix = c.args.boolean("mixSystemAudio");
  if (!mix) return std::unexpected(mix.error());
  auto token = c.args.string("deepgramToken");
  if (!token) return std::unexpected(token.error());
  auto capture_id = c.args.optional_string("captureId");
  if (!capture_id) return std::unexpected(capture_id.error());
  CaptureRequest request{*device, *mix, *token, *capture_id};
  if (auto r = start_capture_cmd(request, h.capture, h.extraction, h.services); !r) return std::unexpected(r.error());
  return kNullAnswer;
}

CommandResult stop_capture_cmd(const Host& h, CommandCall&) {
  if (auto r = stop_capture(h.capture, h.services.emitter); !r) return std::unexpected(r.error());
  return kNullAnswer;
}

// The text is the name the command is called by and can differ from the function's: start_capture
// answers to "start_capture_cmd".
constexpr std::array<HostCommand<Host>, 4> kCommands = {{
    {"list_devices", false, list_devices_cmd},
    {"is_capture_running", false, is_capture_running_cmd},
    {"start_capture_cmd", false, start_capture},
    {"stop_capture", false, stop_capture_cmd},
}};

}  // namespace

CommandList capture_commands(CaptureCommandHost host) { return bind_commands(kCommands, std::move(host)); }

}  // namespace rozeviz
