/*
 * Each call enters one queue on arrival, and drain() runs bodies from the front for as long as the
 * front call is ready. A short text is read at once; a long one goes to the worker and comes back
 * through the window executor, which marks it ready and drains again. The queue and its flags are
 * touched only on the window thread, so they need no lock.
 */
#include "app/window_calls.h"

#include <optional>

namespace rozeviz::commands {

std::string window_args_too_large(std::string_view command, std::size_t bytes, std::size_t limit) {
  const std::string size = limit % (1024 * 1024) == 0 ? std::to_string(limit / (1024 * 1024)) + " MiB"
                                                       : std::to_string(limit / 1024) + " KiB";
  return "The arguments of " + std::string(command) + " are " + std::to_string(bytes) +
         " bytes; a command that runs on the window thread takes at most " + size + " (" + std::to_string(limit) +
         " bytes).";
}

struct WindowCalls::Call {
  std::string command;
  std::optional<CommandArgs> args;  // set on the window thread, or by the worker before `ready`
  Body body;
  bool ready = false;
  bool read_on_worker = false;
};

WindowCalls::WindowCalls(Executor to_worker, Executor to_window)
    : to_worker_(std::move(to_worker)), to_window_(std::move(to_window)) {}

std::expected<void, std::string> WindowCalls::submit(std::string command, std::string args_json, Body body) {
  if (args_json.size() > kMaxWindowCommandArgsBytes)
    return std::unexpected(window_args_too_large(command, args_json.size(), kMaxWindowCommandArgsBytes));
  auto call = std::make_shared<Call>();
  call->command = std::move(command);
  call->body = std::move(body);
  // Queued before its arguments are read, which is what fixes its place in the order.
  queue_.push_back(call);
  if (args_json.size() <= kWindowThreadReadBytes) {
    call->args.emplace(call->command, args_json);
    call->ready = true;
    drain();
    return {};
  }
  call->read_on_worker = true;
  // The window task may run after this object is gone; it tests this token before touching `this`.
  // The executor is copied into the worker task for the same reason.
  std::weak_ptr<bool> alive = alive_;
  to_worker_([this, alive, call, text = std::move(args_json), to_window = to_window_]() mutable {
    call->args.emplace(call->command, text);
    // Swapping gives the text's memory back here on the worker; clear() could keep it allocated.
    std::string().swap(text);
    to_window([this, alive, call] {
      if (alive.expired()) return;
      call->ready = true;
      drain();
    });
  });
  return {};
}

void WindowCalls::drain() {
  if (draining_) return;  // a body that ends up here again leaves the loop to the outer call
  draining_ = true;
  while (!queue_.empty() && queue_.front()->ready) {
    // Taken out before the body runs, so a body that submits another call finds a consistent
    // queue.
    std::shared_ptr<Call> call = std::move(queue_.front());
    queue_.pop_front();
    call->body(*call->args);
    call->body = nullptr;
    // Freeing a large tree of values is as slow as building it.
    if (call->read_on_worker) to_worker_([call = std::move(call)]() mutable { call.reset(); });
  }
  draining_ = false;
}

}  // namespace rozeviz::commands
