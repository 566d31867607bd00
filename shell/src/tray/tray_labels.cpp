/*
 * Builds the tray menu's texts from the recording state and the shortcuts now registered, and
 * reads that state out of a capture payload.
 */
#include "tray/tray_labels.h"

#include "core/json/json_value.h"
#include "shortcuts/accelerator.h"

namespace rozeviz {

std::string tray_item_label(std::string_view text, const std::optional<std::string>& accelerator) {
  std::string out(text);
  // The tab is added only together with an accelerator, so an item whose shortcut is not
  // registered shows its bare text with no trailing tab.
  if (accelerator) out += "\t" + split_accelerator(*accelerator);
  return out;
}

TrayLabels tray_labels(bool recording, const AcceleratorLookup& registered) {
  return {
      tray_item_label(recording ? "Stop recording" : "Start recording", registered(ShortcutAction::ToggleRecording)),
      tray_item_label("Show / hide widget", registered(ShortcutAction::ToggleWidget)),
      tray_item_label("Open RozevIZ", registered(ShortcutAction::ShowMain)),
  };
}

bool capture_state_running(std::string_view payload_json) {
  auto doc = json::parse(payload_json);
  if (!doc) return false;
  const json::Value* running = doc->find("running");
  if (!running) return false;
  return running->get_bool().value_or(false);
}

}  // namespace rozeviz
