// The mixer's cost per second of mixed audio: both sources deliver 20 ms chunks (320
// samples) as the sound server hands them over, the mixer runs one round per chunk and
// offers the sum to the socket's queue, which the sender empties. "x_realtime" is
// seconds of audio mixed per second of CPU.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "audio_capture/audio_queue.h"
#include "audio_capture/mixer.h"

namespace {

using namespace rozeviz;

AudioChunk tone_chunk(double hz, std::size_t samples) {
  std::vector<std::int16_t> v(samples);
  for (std::size_t i = 0; i < samples; ++i)
    v[i] = static_cast<std::int16_t>(12000 * std::sin(2 * 3.141592653589793 * hz * static_cast<double>(i) / 16000));
  return pcm_to_le_bytes(v);
}

void BM_MixOneSecond(benchmark::State& state) {
  constexpr std::size_t kChunk = 320;  // 20 ms at 16 kHz
  const AudioChunk mic_chunk = tone_chunk(1000, kChunk), sys_chunk = tone_chunk(440, kChunk);
  AudioQueue mic, system, out;
  SourceMixer mixer;
  for (auto _ : state) {
    for (int i = 0; i < 50; ++i) {  // one second
      mic.try_push(mic_chunk);
      system.try_push(sys_chunk);
      pump_mixer(mixer, mic, system, out);
      benchmark::DoNotOptimize(out.try_pop());
    }
  }
  state.counters["x_realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MixOneSecond);

}  // namespace
