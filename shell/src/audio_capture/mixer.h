// Mixing the microphone with what plays on the computer. Each source fills its own queue
// of 16 kHz mono PCM chunks; the mixer lines the two up sample for sample and adds them
// at unity gain. While both run it holds back the lead of one over the other (up to
// 0.2 s); a larger lead, or a source that has ended, lets the rest go out as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "audio_capture/audio_queue.h"

namespace rozeviz {

// Lengths that differ by this much still count as aligned; one more does not.
inline constexpr std::size_t kMixAlignTolerance = 3200;

// Each sample as two bytes, low byte first.
AudioChunk pcm_to_le_bytes(std::span<const std::int16_t> samples);

class SourceMixer {
 public:
  // One chunk of a source: its samples (a trailing odd byte is dropped) join that
  // source's buffer.
  void add_mic(std::span<const std::uint8_t> bytes) { append(mic_, bytes); }
  void add_system(std::span<const std::uint8_t> bytes) { append(system_, bytes); }
  void close_mic() { mic_closed_ = true; }
  void close_system() { system_closed_ = true; }

  // The samples due now, summed and saturated; empty when nothing is due.
  std::vector<std::int16_t> mix_round();

  bool mic_closed() const { return mic_closed_; }
  bool system_closed() const { return system_closed_; }
  std::size_t mic_buffered() const { return mic_.size(); }
  std::size_t system_buffered() const { return system_.size(); }

 private:
  static void append(std::vector<std::int16_t>& buffer, std::span<const std::uint8_t> bytes);

  std::vector<std::int16_t> mic_;
  std::vector<std::int16_t> system_;
  bool mic_closed_ = false;
  bool system_closed_ = false;
};

// One pass of the mixer: every chunk already queued on the microphone queue, then every
// one on the system queue, into the mixer (a queue that is closed and empty closes its
// source), then one round offered to `out` without waiting. Answers whether both sources
// have ended.
bool pump_mixer(SourceMixer& mixer, AudioQueue& mic, AudioQueue& system, AudioQueue& out);

// How one source of a mixed capture ended.
struct SourceEnd {
  enum class Kind { Ok, Error, Panicked };
  Kind kind = Kind::Ok;
  std::string text;  // the error, or what the failure said

  static SourceEnd ok() { return {}; }
  static SourceEnd error(std::string t) { return {Kind::Error, std::move(t)}; }
  static SourceEnd panicked(std::string t) { return {Kind::Panicked, std::move(t)}; }
};

// The one result of a mixed capture: a microphone that crashed, then a system capture
// that crashed, then the microphone's error, else the system capture's own result.
std::expected<void, std::string> mixed_result(const SourceEnd& mic, const SourceEnd& system);

}  // namespace rozeviz
