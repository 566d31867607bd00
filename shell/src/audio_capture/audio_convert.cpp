/*
 * Stateless helpers fold channels to mono and turn floats into PCM bytes and back, while
 * LinearResampler carries state from block to block. It appends input to its buffer, interpolates
 * between neighbouring samples, then drops what it has passed. One resampler therefore has to
 * serve a single stream, with blocks given in order.
 */
#include "audio_capture/audio_convert.h"

#include <algorithm>
#include <cmath>

namespace rozeviz {

std::vector<float> downmix_to_mono(std::span<const float> interleaved, std::uint32_t channels) {
  std::vector<float> out;
  if (channels == 0) return out;
  // The extra one leaves room for a short last frame.
  out.reserve(interleaved.size() / channels + 1);
  const float count = static_cast<float>(channels);
  for (std::size_t i = 0; i < interleaved.size(); i += channels) {
    float sum = 0.0f;
    const std::size_t end = std::min<std::size_t>(i + channels, interleaved.size());
    for (std::size_t k = i; k < end; ++k) sum += interleaved[k];
    out.push_back(sum / count);
  }
  return out;
}

LinearResampler::LinearResampler(std::uint32_t input_rate) : rate_(input_rate) {}

double LinearResampler::ratio() const noexcept {
  return rate_ == 0 ? 0.0 : static_cast<double>(kTargetSampleRate) / rate_;
}

void LinearResampler::resample(std::span<const float> input, std::vector<float>& out) {
  if (rate_ == 0) return;
  if (rate_ == kTargetSampleRate) {
    out.insert(out.end(), input.begin(), input.end());
    return;
  }
  buffer_.insert(buffer_.end(), input.begin(), input.end());
  const std::size_t n = buffer_.size();
  std::uint64_t idx = 0;
  for (;;) {
    idx = pos_num_ / kTargetSampleRate;
    // Interpolation needs the sample after idx as well, so the last sample waits for the next
    // block.
    if (idx + 1 >= n) break;
    const float a = buffer_[idx];
    const float b = buffer_[idx + 1];
    const float frac =
        static_cast<float>(static_cast<double>(pos_num_ % kTargetSampleRate) / kTargetSampleRate);
    out.push_back(a + (b - a) * frac);
    // One output step is rate_ / 16000 input samples: 3 at 48 kHz. With 5 samples buffered,
    // outputs fall at 0 and 3 and the loop stops at 6; all 5 are dropped and the position becomes
    // 16000, one sample into the next block.
    pos_num_ += rate_;
  }
  // Drop what every later output lies beyond. When the position is already past the
  // buffer's end (a block shorter than one step) all of it goes and the position keeps
  // its distance into the input still to come, so the carry stays at most one sample.
  const std::uint64_t drop = std::min<std::uint64_t>(idx, n);
  if (drop > 0) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(drop));
    pos_num_ -= drop * kTargetSampleRate;
  }
}

std::vector<float> LinearResampler::resample(std::span<const float> input) {
  std::vector<float> out;
  if (rate_ != 0) out.reserve(input.size() * kTargetSampleRate / rate_ + 2);
  resample(input, out);
  return out;
}

void f32_to_pcm16_le(std::span<const float> samples, std::vector<std::uint8_t>& out) {
  out.reserve(out.size() + samples.size() * 2);
  for (float x : samples) {
    std::int16_t v = 0;
    // NaN fails both comparisons below and would reach the integer cast, which is undefined for
    // it.
    if (!std::isnan(x)) {
      const float scaled = x * 32767.0f;
      // The limits come before the cast because converting an out-of-range float to an integer is
      // undefined. 0.5 scales to 16383.5, is cut to 16383 (0x3FFF) and is written as FF 3F.
      if (scaled >= 32767.0f) {
        v = 32767;
      } else if (scaled <= -32768.0f) {
        v = -32768;
      } else {
        v = static_cast<std::int16_t>(scaled);  // truncates toward zero
      }
    }
    const auto u = static_cast<std::uint16_t>(v);
    out.push_back(static_cast<std::uint8_t>(u & 0xFFu));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
}

std::vector<std::uint8_t> f32_to_pcm16_le(std::span<const float> samples) {
  std::vector<std::uint8_t> out;
  f32_to_pcm16_le(samples, out);
  return out;
}

std::vector<std::int16_t> pcm16_from_bytes(std::span<const std::uint8_t> bytes) {
  std::vector<std::int16_t> out;
  out.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // Built unsigned, then reinterpreted as signed: bytes 01 80 give 0x8001, which is -32767.
    const auto u = static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8));
    out.push_back(static_cast<std::int16_t>(u));
  }
  return out;
}

}  // namespace rozeviz
