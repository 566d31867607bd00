// The load record: the eighteen text fields of one freight load as the broker states
// them, the same record with per-field confidences, and the transcript request; with
// the exact JSON forms the pages, the command bridge and the local model exchange.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/json/json_value.h"

namespace rozeviz {

inline constexpr std::size_t kLoadFieldCount = 18;

// Record order: the order of the JSON members, of the array form and of the merge.
inline constexpr std::array<std::string_view, kLoadFieldCount> kLoadFieldNames = {
    "driver_location",   "pickup_location",   "pickup_datetime",      "pickup_type",
    "pickup_window",     "delivery_location", "delivery_datetime",    "delivery_type",
    "delivery_window",   "stops",             "commodity",            "equipment_type",
    "trailer_instructions", "rate",           "miles",                "deadhead_miles",
    "weight",            "additional_notes",
};

// An empty text means the call has not stated it; there is no separate absent state.
struct RozevIZData {
  std::string driver_location;
  std::string pickup_location;
  std::string pickup_datetime;
  std::string pickup_type;
  std::string pickup_window;
  std::string delivery_location;
  std::string delivery_datetime;
  std::string delivery_type;
  std::string delivery_window;
  std::string stops;
  std::string commodity;
  std::string equipment_type;
  std::string trailer_instructions;
  std::string rate;
  std::string miles;
  std::string deadhead_miles;
  std::string weight;
  std::string additional_notes;

  // By record position, 0 to 17 (see kLoadFieldNames).
  std::string& field(std::size_t index);
  const std::string& field(std::size_t index) const;

  bool operator==(const RozevIZData&) const = default;
};

// Keys are meant to be field names, but any key is kept as it came. A field without an
// entry has no confidence, which the merge treats differently from 0.0.
using ConfidenceMap = std::unordered_map<std::string, double>;

struct RozevIZDataWithConfidence {
  RozevIZData data;
  ConfidenceMap confidence;
  ConfidenceMap model_confidence;  // preferred by the merge; written only when not empty

  bool operator==(const RozevIZDataWithConfidence&) const = default;
};

struct ExtractionRequest {
  std::string transcript;

  bool operator==(const ExtractionRequest&) const = default;
};

RozevIZDataWithConfidence empty_load_record();

// Records are plain values; this is an ordinary deep copy, named for the callers that
// want to say so.
inline RozevIZData clone_load_record(const RozevIZData& record) { return record; }

// 0 to 17 for the eighteen field names (exact, case-sensitive); none for any other name.
std::optional<std::size_t> load_record_field_index(std::string_view name);

// An object with the eighteen members in record order, each a JSON string.
json::Value load_record_to_value(const RozevIZData& record);
std::expected<RozevIZData, std::string> load_record_from_value(json::Value value);

// Compact JSON. The confidence maps are written with their keys sorted so that the
// same record always gives the same text.
std::string write_load_record_json(const RozevIZData& record);
std::string write_load_fields_json(const RozevIZDataWithConfidence& record);
std::string write_extraction_request_json(const ExtractionRequest& request);

// Readers of the value form (command arguments): errors carry no position.
std::expected<RozevIZDataWithConfidence, std::string> load_fields_from_value(
    const json::Value& value);
std::expected<ExtractionRequest, std::string> extraction_request_from_value(
    const json::Value& value);

// Readers of the text form (the local model's answer): every error ends with
// " at line L column C". The text is refused above these limits before it is read.
inline constexpr std::size_t kRecordTextMaxBytes = 8u * 1024u * 1024u;
inline constexpr std::size_t kRecordTextMaxDepth = 64;

std::expected<RozevIZDataWithConfidence, std::string> load_fields_from_json_text(
    std::string_view text);
std::expected<ExtractionRequest, std::string> extraction_request_from_json_text(
    std::string_view text);

}  // namespace rozeviz
