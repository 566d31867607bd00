// The audio channel between a capture source and the socket: at most 256 chunks of
// 16 kHz mono 16-bit PCM. Producers run on audio threads and never wait: a chunk that
// finds the queue full or closed is dropped, so a slow network never stalls capture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace rozeviz {

using AudioChunk = std::vector<std::uint8_t>;

inline constexpr std::size_t kAudioQueueCapacity = 256;

class AudioQueue {
 public:
  explicit AudioQueue(std::size_t capacity = kAudioQueueCapacity) : capacity_(capacity) {}
  AudioQueue(const AudioQueue&) = delete;
  AudioQueue& operator=(const AudioQueue&) = delete;

  // False when the chunk was dropped (queue full or closed).
  bool try_push(AudioChunk chunk);
  std::optional<AudioChunk> try_pop();
  // No more chunks will be accepted; what is queued can still be taken.
  void close();
  bool closed_and_empty() const;
  std::size_t size() const;
  std::uint64_t dropped() const;

  // Called (under the queue's lock, so it must only post work elsewhere) when the queue
  // goes from empty to holding a chunk, and when it closes. Clearing it waits for a call
  // in progress to finish, so its target may then go away.
  void set_wake(std::function<void()> wake);

 private:
  mutable std::mutex mu_;
  std::size_t capacity_;
  std::deque<AudioChunk> chunks_;
  bool closed_ = false;
  std::uint64_t dropped_ = 0;
  std::function<void()> wake_;
};

}  // namespace rozeviz
