// Switches the web engine starts with, added to whatever QTWEBENGINE_CHROMIUM_FLAGS holds.
#pragma once

#include <string>
#include <string_view>

namespace rozeviz {

// The engine wakes timers of a page hidden for five minutes only once a minute. The main
// page stays the app's working part in the tray (live extraction of a capture started
// from the widget, the telephony watch's 15 s wake check, the session watch), so its
// timers must keep their times. Keeps the flags already given, and merges into an
// existing --disable-features list instead of replacing it.
std::string with_engine_flags(std::string_view existing);

// Sets QTWEBENGINE_CHROMIUM_FLAGS; call before the first web view is made.
void apply_engine_flags();

}  // namespace rozeviz
