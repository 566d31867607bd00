// The JSON reader on the shapes that once made it quadratic (one long line of short
// values), at sizes up to the 8 MiB limit a page may send, and on realistic inputs: a
// long transcript request, a preferences file, a speech result. bytes_per_second is the
// throughput; steps/byte is the position tracking's work per input byte (at most ~2).
#include <benchmark/benchmark.h>

#include <string>

#include "audio_capture/listen_protocol.h"
#include "core/json/json_value.h"
#include "load/load_record.h"
#include "shortcuts/prefs.h"

namespace {

using namespace rozeviz;

constexpr std::size_t kLimit = 8u * 1024u * 1024u;

// A one-line array of `item`, as long as fits in `bytes`.
std::string one_line_of(std::string_view item, std::size_t bytes) {
  std::string text = "[";
  text.reserve(bytes);
  while (text.size() + item.size() + 2 <= bytes) {
    if (text.size() > 1) text += ',';
    text += item;
  }
  return text + "]";
}

void parse_text(benchmark::State& state, const std::string& text) {
  std::size_t steps = 0;
  for (auto _ : state) {
    steps = 0;
    json::ParseOptions options;
    options.position_steps = &steps;
    auto v = json::parse(text, options);
    if (!v) state.SkipWithError(v.error().text().c_str());
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["steps/byte"] = static_cast<double>(steps) / static_cast<double>(text.size());
}

void BM_JsonWorstShape(benchmark::State& state, std::string_view item) {
  const std::string text = one_line_of(item, static_cast<std::size_t>(state.range(0)));
  parse_text(state, text);
}
BENCHMARK_CAPTURE(BM_JsonWorstShape, empty_strings, "\"\"")->Arg(240 << 10)->Arg(kLimit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JsonWorstShape, nulls, "null")->Arg(240 << 10)->Arg(kLimit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JsonWorstShape, short_numbers, "7")->Arg(240 << 10)->Arg(kLimit)->Unit(benchmark::kMillisecond);

// The argument of a transcript extraction late in a long call: ~25 minutes of speech.
void BM_JsonTranscriptRequest(benchmark::State& state) {
  std::string transcript;
  const std::string sentence =
      "Broker: pickup in Oklahoma City Tuesday at eight, delivering to Joliet Wednesday "
      "morning, twenty-two pallets of paper towels, thirty-eight five, rate is "
      "twenty-four fifty all in. \\\"Sounds good\\\" \\u2014 let me check with my driver. ";
  while (transcript.size() < 200'000) transcript += sentence;
  const std::string text = R"({"req":{"transcript":")" + transcript + "\"}}";
  parse_text(state, text);
  state.SetLabel(std::to_string(text.size()) + " bytes");
}
BENCHMARK(BM_JsonTranscriptRequest)->Unit(benchmark::kMicrosecond);

void BM_JsonPreferencesFile(benchmark::State& state) {
  Prefs prefs;
  for (const char* name : {"show_main", "toggle_widget", "start_capture", "stop_capture", "read_selection",
                           "copy_driver_message", "new_load"})
    prefs.shortcuts[name] = std::string("Ctrl+Alt+Key") + static_cast<char>('A' + (name[1] % 26));
  prefs.shortcuts["read_selection"] = std::nullopt;
  prefs.close_to_tray = false;
  const std::string text = write_prefs(prefs);
  benchmark::IterationCount read = 0;
  for (auto _ : state) {
    auto p = read_prefs(text);
    read += p.has_value();
    benchmark::DoNotOptimize(p);
  }
  if (read != state.iterations()) state.SkipWithError("the preferences did not read back");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetLabel(std::to_string(text.size()) + " bytes");
}
BENCHMARK(BM_JsonPreferencesFile);

void BM_JsonSpeechResult(benchmark::State& state) {
  const std::string text =
      R"({"type":"Results","channel_index":[0,1],"duration":1.02,"start":12.5,"is_final":true,)"
      R"("speech_final":true,"channel":{"alternatives":[{"transcript":"the rate is twenty four fifty all in",)"
      R"("confidence":0.9731,"words":[{"word":"the","start":12.6,"end":12.7,"confidence":0.99},)"
      R"({"word":"rate","start":12.7,"end":12.9,"confidence":0.98}]}]},"metadata":{"request_id":"a1b2"}})";
  for (auto _ : state) {
    auto r = read_listen_result(text);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonSpeechResult);

}  // namespace
