// The check-in chime: an 880 Hz tone and a 1318.5 Hz tone a little later, each with a
// 10 ms attack and a quick decay, at gain 0.18, 0.8 s in all, on the default output.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "core/stderr_line.h"
#include "platform/audio.h"

namespace rozeviz {

inline constexpr double kChimeSeconds = 0.8;

// Fills `out` (interleaved, `channels` samples a frame; a last, shorter frame counts too)
// from frame `n` on, every channel of a frame the same value. Answers the next frame.
std::uint64_t chime_samples(std::uint64_t n, float rate, std::uint32_t channels, std::span<float> out);

// Plays the chime on the default output; "no output device" when there is none.
std::expected<void, std::string> play_chime(platform::AudioBackend& audio);

// The chime thread's body: a failure is one "[chime] could not play: " line.
void chime_thread_main(platform::AudioBackend& audio, const LineWriter& err);

}  // namespace rozeviz
