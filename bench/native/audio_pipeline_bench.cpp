// The microphone's per-block work on the audio thread: 48 kHz stereo float frames to
// 16 kHz mono 16-bit PCM (downmix, resample, level window, PCM, queue). The figure that
// matters is "x_realtime": seconds of audio converted per second of CPU; the audio thread
// must stay far above 1.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "audio_capture/audio_convert.h"
#include "audio_capture/audio_queue.h"
#include "audio_capture/level_meter.h"
#include "audio_capture/mic_capture.h"

namespace {

using namespace rozeviz;

std::vector<float> stereo_block(std::size_t frames, std::uint32_t rate) {
  std::vector<float> v(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(rate);
    v[2 * i] = 0.4f * std::sin(2.0f * 3.14159265f * 440.0f * t);
    v[2 * i + 1] = 0.3f * std::sin(2.0f * 3.14159265f * 1000.0f * t);
  }
  return v;
}

void set_realtime(benchmark::State& state, std::size_t frames, std::uint32_t rate) {
  const double audio_seconds = static_cast<double>(frames) / rate;
  state.counters["x_realtime"] =
      benchmark::Counter(audio_seconds, benchmark::Counter::kIsIterationInvariantRate);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames));
}

// The whole data callback, as the layer calls it, with the sender taking each chunk.
void BM_MicBlock_48kStereo(benchmark::State& state) {
  const auto frames = static_cast<std::size_t>(state.range(0));
  const auto block = stereo_block(frames, 48000);
  auto queue = std::make_shared<AudioQueue>();
  MicSink sink(48000, 2, std::make_shared<LevelWindow>(), queue);
  for (auto _ : state) {
    on_mic_samples(sink, block);
    auto chunk = queue->try_pop();
    benchmark::DoNotOptimize(chunk);
  }
  set_realtime(state, frames, 48000);
}
BENCHMARK(BM_MicBlock_48kStereo)->Arg(480)->Arg(960)->Arg(4800);  // 10, 20, 100 ms

void BM_MicBlock_44k1Stereo(benchmark::State& state) {
  const std::size_t frames = 441;
  const auto block = stereo_block(frames, 44100);
  auto queue = std::make_shared<AudioQueue>();
  MicSink sink(44100, 2, std::make_shared<LevelWindow>(), queue);
  for (auto _ : state) {
    on_mic_samples(sink, block);
    auto chunk = queue->try_pop();
    benchmark::DoNotOptimize(chunk);
  }
  set_realtime(state, frames, 44100);
}
BENCHMARK(BM_MicBlock_44k1Stereo);

// The steps apart, on a 20 ms block.
void BM_Downmix_48kStereo(benchmark::State& state) {
  const auto block = stereo_block(960, 48000);
  for (auto _ : state) benchmark::DoNotOptimize(downmix_to_mono(block, 2));
  set_realtime(state, 960, 48000);
}
BENCHMARK(BM_Downmix_48kStereo);

void BM_Resample_48kMono(benchmark::State& state) {
  std::vector<float> mono(960, 0.25f);
  LinearResampler r(48000);
  std::vector<float> out;
  for (auto _ : state) {
    out.clear();
    r.resample(mono, out);
    benchmark::DoNotOptimize(out.data());
  }
  set_realtime(state, 960, 48000);
}
BENCHMARK(BM_Resample_48kMono);

void BM_Pcm16_16kMono(benchmark::State& state) {
  std::vector<float> mono(320, 0.25f);
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    out.clear();
    f32_to_pcm16_le(mono, out);
    benchmark::DoNotOptimize(out.data());
  }
  set_realtime(state, 320, 16000);
}
BENCHMARK(BM_Pcm16_16kMono);

// The level reporter's work per source every 33 ms.
void BM_LevelBars_FullWindow(benchmark::State& state) {
  LevelWindow w;
  push_level_samples(w, std::vector<float>(kLevelWindowSamples, 0.2f));
  for (auto _ : state) benchmark::DoNotOptimize(level_bars(w));
}
BENCHMARK(BM_LevelBars_FullWindow);

}  // namespace

