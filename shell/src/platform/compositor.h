// Whether the desktop composites windows, so that a window's transparent pixels show what
// is behind it. Without a compositor they would show black.
#pragma once

namespace rozeviz::platform {

// Asked once per window creation; false when the display cannot tell.
bool compositing_active();

}  // namespace rozeviz::platform
