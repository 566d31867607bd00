// The event names that cross between the native side and the pages (the pages keep the
// same catalogue in src/core/events.ts), and the sink native code sends them through.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace rozeviz {

// Sends one event with its JSON payload to every window; the error is the event
// system's own text.
using EventEmitter =
    std::function<std::expected<void, std::string>(std::string_view event, std::string payload_json)>;

}  // namespace rozeviz

namespace rozeviz::events {

// Sent by the native side.
inline constexpr char kCaptureState[] = "capture:state";
inline constexpr char kCaptureError[] = "capture:error";
inline constexpr char kTranscriptChunk[] = "transcript:chunk";
inline constexpr char kTranscriptComplete[] = "transcript:complete";
inline constexpr char kAudioLevel[] = "audio:level";
inline constexpr char kCaptureCheckIn[] = "capture:check-in";
inline constexpr char kShortcutToggleRecording[] = "shortcut:toggle-recording";
inline constexpr char kSelectionCaptured[] = "selection:captured";
inline constexpr char kSelectionFailed[] = "selection:failed";
inline constexpr char kUpdateProgress[] = "update:progress";
inline constexpr char kWidgetGeometry[] = "widget:geometry";
inline constexpr char kWidgetVisibility[] = "widget:visibility";
inline constexpr char kAppOpenSettings[] = "app:open-settings";
inline constexpr char kLoadFields[] = "load:fields";

// Sent by the pages to each other through the native side.
inline constexpr char kLoadSnapshot[] = "load:snapshot";
inline constexpr char kWidgetRequestLoad[] = "widget:request-load";
inline constexpr char kWidgetFieldEdit[] = "widget:field-edit";
inline constexpr char kWidgetFieldCommit[] = "widget:field-commit";
inline constexpr char kLoadFieldCommitted[] = "load:field-committed";
inline constexpr char kWidgetCopied[] = "widget:copied";
inline constexpr char kLoadReset[] = "load:reset";
inline constexpr char kNoticeShow[] = "notice:show";
inline constexpr char kNoticeClear[] = "notice:clear";
inline constexpr char kNoticeRetry[] = "notice:retry";
inline constexpr char kRcState[] = "rc:state";
inline constexpr char kRcAnswer[] = "rc:answer";
inline constexpr char kRcStop[] = "rc:stop";
inline constexpr char kCallpromptState[] = "callprompt:state";
inline constexpr char kCallpromptRequest[] = "callprompt:request";
inline constexpr char kSessionEnded[] = "session:ended";
inline constexpr char kSessionStarted[] = "session:started";
inline constexpr char kSessionCheck[] = "session:check";
inline constexpr char kThemeAccent[] = "theme:accent";

}  // namespace rozeviz::events
