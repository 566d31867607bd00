// The extraction road's native hot path: an answer arrives every few seconds during a
// call, is read from JSON, merged into the store and written back out for the pages.
#include <benchmark/benchmark.h>

#include <string>

#include "load/extraction_store.h"
#include "core/json/json_value.h"
#include "load/load_record.h"

namespace {

using namespace rozeviz;

// A typical mid-call extraction answer: most fields stated, a few placeholders, one
// value repeated across twin fields, confidences for every field.
const std::string& typical_answer_json() {
  static const std::string text = R"json({
  "data": {
    "driver_location": "Amarillo, TX",
    "pickup_location": "Oklahoma City, OK (Walmart DC 6012)",
    "pickup_datetime": "Tue 6/24 08:00",
    "pickup_type": "Live load",
    "pickup_window": "FCFS 06:00-14:00",
    "delivery_location": "Joliet, IL",
    "delivery_datetime": "Wed 6/25 07:00",
    "delivery_type": "Live unload",
    "delivery_window": "Appointment 07:00",
    "stops": "Not mentioned",
    "commodity": "Paper towels, palletized, 22 pallets",
    "equipment_type": "53' dry van",
    "trailer_instructions": "N/A",
    "rate": "$2,450 all in ($3.12/mile)",
    "miles": "786",
    "deadhead_miles": "260",
    "weight": "38,500 lbs",
    "additional_notes": "Lumper paid by receiver. Driver must call 1 hour out. No team needed."
  },
  "confidence": {
    "driver_location": 0.92, "pickup_location": 0.95, "pickup_datetime": 0.88,
    "pickup_type": 0.8, "pickup_window": 0.7, "delivery_location": 0.94,
    "delivery_datetime": 0.81, "delivery_type": 0.78, "delivery_window": 0.66,
    "stops": 0.1, "commodity": 0.9, "equipment_type": 0.97, "trailer_instructions": 0.05,
    "rate": 0.86, "miles": 0.9, "deadhead_miles": 0.6, "weight": 0.93,
    "additional_notes": 0.55
  },
  "model_confidence": {"rate": 0.9, "miles": 0.85}
})json";
  return text;
}

RozevIZDataWithConfidence typical_answer() {
  return *load_fields_from_json_text(typical_answer_json());
}

// The record a few answers into the call: the same fields, some stated differently.
RozevIZDataWithConfidence filled_store() {
  RozevIZDataWithConfidence r = typical_answer();
  r.data.rate = "$2,400 all in";
  r.data.weight = "38k";
  r.data.pickup_datetime = "Tuesday morning";
  r.confidence["rate"] = 0.7;
  return r;
}

void BM_MergeIntoEmpty(benchmark::State& state) {
  const RozevIZDataWithConfidence stored = empty_load_record();
  const RozevIZDataWithConfidence incoming = typical_answer();
  for (auto _ : state) benchmark::DoNotOptimize(merge_load_fields(stored, incoming));
}
BENCHMARK(BM_MergeIntoEmpty);

void BM_MergeIntoFilled(benchmark::State& state) {
  const RozevIZDataWithConfidence stored = filled_store();
  const RozevIZDataWithConfidence incoming = typical_answer();
  for (auto _ : state) benchmark::DoNotOptimize(merge_load_fields(stored, incoming));
}
BENCHMARK(BM_MergeIntoFilled);

void BM_CleanFieldCandidates(benchmark::State& state) {
  const RozevIZDataWithConfidence incoming = typical_answer();
  for (auto _ : state) benchmark::DoNotOptimize(clean_field_candidates(incoming));
}
BENCHMARK(BM_CleanFieldCandidates);

void BM_ParseJsonValue(benchmark::State& state) {
  const std::string& text = typical_answer_json();
  for (auto _ : state) benchmark::DoNotOptimize(json::parse(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseJsonValue);

void BM_ReadLoadFieldsText(benchmark::State& state) {
  const std::string& text = typical_answer_json();
  for (auto _ : state) benchmark::DoNotOptimize(load_fields_from_json_text(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadLoadFieldsText);

void BM_WriteLoadFields(benchmark::State& state) {
  const RozevIZDataWithConfidence record = filled_store();
  for (auto _ : state) benchmark::DoNotOptimize(write_load_fields_json(record));
}
BENCHMARK(BM_WriteLoadFields);

// The whole command: argument already parsed by the bridge, read, merged under the
// lock, written for the event.
void BM_BroadcastLoadFields(benchmark::State& state) {
  const json::Value argument = *json::parse(typical_answer_json());
  ExtractionStore store;
  const EventEmitter emit = [](std::string_view, std::string payload) -> std::expected<void, std::string> {
    benchmark::DoNotOptimize(payload);
    return {};
  };
  for (auto _ : state) {
    auto fields = load_fields_from_value(argument);
    benchmark::DoNotOptimize(broadcast_load_fields(store, *fields, emit));
  }
}
BENCHMARK(BM_BroadcastLoadFields);

// A long transcript request, the largest text the record readers see in practice.
void BM_ReadLongTranscriptRequest(benchmark::State& state) {
  std::string transcript;
  while (transcript.size() < 200'000)
    transcript += "Broker: it picks up in Oklahoma City, live load, \"FCFS\" six to two.\n";
  const std::string text = write_extraction_request_json({transcript});
  for (auto _ : state) benchmark::DoNotOptimize(extraction_request_from_json_text(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadLongTranscriptRequest);

}  // namespace

