// Reading the text selected in another application, for a load. On X11 the selected text
// is the PRIMARY selection, which every toolkit (terminals included) sets as text is
// selected; no copy keys are sent, so the user's clipboard is never touched and a
// terminal never receives an interrupt.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/selection.h"

namespace rozeviz {

inline constexpr char kSelectionKeysHeldText[] = "Let go of the shortcut keys so the selected text can be copied.";
inline constexpr char kSelectionNothingText[] = "No text selected. Select the load's text, then press the shortcut.";
inline constexpr char kSelectionTooLongText[] = "That's too much text for one load. Select just the load's details.";

inline constexpr std::chrono::milliseconds kKeyReleaseWait{1500};
inline constexpr std::chrono::milliseconds kSelectionAnswerWait{600};
inline constexpr std::size_t kSelectionMaxCodePoints = 4000;

struct SelectionResult {
  bool ok = false;
  std::string text;  // the selected text, or the message for the dispatcher

  friend bool operator==(const SelectionResult&, const SelectionResult&) = default;
};

// Waits for the shortcut's keys to be let go, then reads the selection.
SelectionResult read_selected_text(SelectionPorts& ports);
// Trimmed (Unicode white space); empty or more than 4000 code points is refused.
SelectionResult validate_selection_text(std::string_view text);

// One read at a time: a request while one runs is dropped, not queued.
class SelectionReads {
 public:
  using PortsFactory = std::function<std::unique_ptr<SelectionPorts>()>;
  using Deliver = std::function<void(SelectionResult)>;
  // Starts a detached worker and returns at once; false when a read was already under
  // way. The flag is cleared before the result is delivered.
  bool start(PortsFactory make_ports, Deliver deliver);
  bool in_progress() const { return in_progress_.load(); }

 private:
  std::atomic<bool> in_progress_{false};
};

}  // namespace rozeviz
