// The tray menu's texts: each item's text, then a tab and the display form of the shortcut
// that fires the same action (none while it is paused, failed or turned off).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/shortcut_action.h"

namespace rozeviz {

inline constexpr char kTrayTooltip[] = "RozevIZ";
inline constexpr char kTrayTooltipRecording[] = "RozevIZ \u2014 recording";

using AcceleratorLookup = std::function<std::optional<std::string>(ShortcutAction)>;

std::string tray_item_label(std::string_view text, const std::optional<std::string>& accelerator);

struct TrayLabels {
  std::string record, widget, open;
};
TrayLabels tray_labels(bool recording, const AcceleratorLookup& registered);

// `running` of a capture:state payload; false when absent, not a boolean or not JSON.
bool capture_state_running(std::string_view payload_json);

}  // namespace rozeviz
