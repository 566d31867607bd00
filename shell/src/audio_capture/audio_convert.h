// The conversions every capture source goes through on its way to the speech service:
// interleaved float frames at the device's own rate and channel count become 16 kHz mono
// floats (for the level meter) and then 16-bit little-endian PCM (for the socket).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace rozeviz {

inline constexpr std::uint32_t kTargetSampleRate = 16000;

// One value per frame of `channels` interleaved samples: the frame's sum over the channel
// count. A short last frame still gives a value (its sum over the full count). A channel
// count of 0 gives nothing.
std::vector<float> downmix_to_mono(std::span<const float> interleaved, std::uint32_t channels);

// A streaming linear-interpolation resampler to 16 kHz. The read position is kept as an
// exact fraction (numerator over 16000) rather than an accumulated binary float, so the
// output does not depend on how the input was cut into blocks and never drifts.
class LinearResampler {
 public:
  // `input_rate` in Hz. A rate of 0 is refused before a stream opens; here it only makes
  // the resampler answer nothing, so that it cannot loop or grow.
  explicit LinearResampler(std::uint32_t input_rate);

  std::uint32_t input_rate() const noexcept { return rate_; }
  // Output ratio (16000 / input rate), as the level of the stream sees it.
  double ratio() const noexcept;

  // Appends to `out` the 16 kHz samples that `input` completes.
  void resample(std::span<const float> input, std::vector<float>& out);
  std::vector<float> resample(std::span<const float> input);

  // Input samples held back for the next block (at most a couple).
  std::size_t carried() const noexcept { return buffer_.size(); }

 private:
  std::uint32_t rate_;
  std::vector<float> buffer_;  // input not yet consumed
  std::uint64_t pos_num_ = 0;  // read position in buffer, in units of 1/16000 sample
};

// Each sample times 32767, limited to [-32768, 32767], truncated toward zero; NaN gives 0.
// Two bytes per sample, low byte first.
std::vector<std::uint8_t> f32_to_pcm16_le(std::span<const float> samples);
void f32_to_pcm16_le(std::span<const float> samples, std::vector<std::uint8_t>& out);

// Pairs of bytes, low byte first, as signed samples; a trailing odd byte is ignored.
std::vector<std::int16_t> pcm16_from_bytes(std::span<const std::uint8_t> bytes);

}  // namespace rozeviz
