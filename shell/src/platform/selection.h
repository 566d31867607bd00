// The desktop side of reading selected text: key state and the selected text, through a
// display connection of the read's own (it runs on a worker thread).
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace rozeviz {

// How often a wait for keys or for the selection's answer looks again.
inline constexpr std::chrono::milliseconds kSelectionPollStep{10};

// What the reader needs of the desktop; one per read, used on the worker thread only.
class SelectionPorts {
 public:
  enum class Answer { Text, Nothing, TooLarge };
  struct Read {
    Answer answer = Answer::Nothing;
    std::string text;  // UTF-8
  };
  virtual ~SelectionPorts() = default;
  // Ctrl, Alt, Shift or a Windows key down.
  virtual bool shortcut_keys_down() = 0;
  // Asks the selection's owner for its text and waits at most `budget` for the answer;
  // no owner, no answer or an empty answer is Nothing.
  virtual Read selected_text(std::chrono::milliseconds budget) = 0;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleep_for(std::chrono::milliseconds d) = 0;
};

}  // namespace rozeviz

namespace rozeviz::platform {

// None when there is no display to read from.
std::unique_ptr<SelectionPorts> make_selection_ports();

}  // namespace rozeviz::platform
