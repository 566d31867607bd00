// The running capture, if any. A start puts a new handle in; a stop, the end of the
// session or quitting takes it out. The handle's identity marks the capture.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace rozeviz {

struct CaptureHandle {
  std::atomic<bool> stop{false};
};

struct CaptureState {
  std::mutex mu;
  std::shared_ptr<CaptureHandle> current;
};

// One atomic counter of the dispatcher's answers to the check-in prompt.
struct CheckInState {
  std::atomic<std::uint64_t> answers{0};
};

}  // namespace rozeviz
