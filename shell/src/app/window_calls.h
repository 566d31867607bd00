// Commands that run on the window (UI) thread, taken in the order the pages sent them,
// without reading a large argument text on that thread. Reading costs far more than the
// text's size (every number, key and string becomes a node), so:
//   - a text of at most kWindowThreadReadBytes is read where the call arrives, as before;
//   - a longer one is read on a worker, and the command's body then runs on the window
//     thread with the arguments already read; the arguments are freed on a worker too;
//   - a text over kMaxWindowCommandArgsBytes is refused with a sentence that names the
//     limit. The largest real arguments (`copy_to_clipboard` with a whole transcript,
//     `broadcast_load_fields` with a load's fields) are tens of kilobytes; a transcript of
//     1 MiB is some twenty hours of speech.
// Calls behind one whose arguments are still being read wait for it, so the bodies run in
// the order the calls arrived.
#pragma once

#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "core/commands/args.h"

namespace rozeviz::commands {

inline constexpr std::size_t kWindowThreadReadBytes = 16 * 1024;
inline constexpr std::size_t kMaxWindowCommandArgsBytes = 1024 * 1024;

// "The arguments of copy_to_clipboard are 5242880 bytes; a command that runs on the window
// thread takes at most 1 MiB (1048576 bytes)."
std::string window_args_too_large(std::string_view command, std::size_t bytes, std::size_t limit);

class WindowCalls {
 public:
  using Task = std::function<void()>;
  using Executor = std::function<void(Task)>;
  // Runs the body with the arguments read and answers the call; on the window thread.
  using Body = std::function<void(const CommandArgs&)>;

  // `to_worker` runs a task on a worker thread; `to_window` queues one for the window thread.
  WindowCalls(Executor to_worker, Executor to_window);

  // On the window thread. Refuses a text over the limit (nothing runs); otherwise the body
  // runs once, now or after the calls ahead of it.
  std::expected<void, std::string> submit(std::string command, std::string args_json, Body body);

  std::size_t pending() const noexcept { return queue_.size(); }

 private:
  struct Call;
  void drain();

  Executor to_worker_;
  Executor to_window_;
  std::deque<std::shared_ptr<Call>> queue_;
  bool draining_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace rozeviz::commands
