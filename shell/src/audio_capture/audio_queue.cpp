/*
 * One mutex guards the chunks, the closed flag, the drop count and the wake callback, so producers
 * and the consumer can call from different threads.
 */
#include "audio_capture/audio_queue.h"

namespace rozeviz {

bool AudioQueue::try_push(AudioChunk chunk) {
  std::lock_guard lock(mu_);
  if (closed_ || chunks_.size() >= capacity_) {
    ++dropped_;
    return false;
  }
  const bool was_empty = chunks_.empty();
  chunks_.push_back(std::move(chunk));
  // Only the step from empty wakes the consumer, so it should pop until nothing is left; chunks
  // added to a non-empty queue bring no further call.
  if (was_empty && wake_) wake_();
  return true;
}

std::optional<AudioChunk> AudioQueue::try_pop() {
  std::lock_guard lock(mu_);
  if (chunks_.empty()) return std::nullopt;
  AudioChunk c = std::move(chunks_.front());
  chunks_.pop_front();
  return c;
}

void AudioQueue::close() {
  std::lock_guard lock(mu_);
  if (closed_) return;
  closed_ = true;
  if (wake_) wake_();
}

bool AudioQueue::closed_and_empty() const {
  std::lock_guard lock(mu_);
  return closed_ && chunks_.empty();
}

std::size_t AudioQueue::size() const {
  std::lock_guard lock(mu_);
  return chunks_.size();
}

std::uint64_t AudioQueue::dropped() const {
  std::lock_guard lock(mu_);
  return dropped_;
}

void AudioQueue::set_wake(std::function<void()> wake) {
  std::lock_guard lock(mu_);
  wake_ = std::move(wake);
}

}  // namespace rozeviz
