// The one current load of the process and the rule by which every extraction answer
// enters it. Answers arrive every few seconds during a call; the merge keeps the load
// stable: a field is never emptied, placeholder answers never enter, one value is not
// kept in two fields, and a held value gives way only to an answer that is not clearly
// less confident.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/events.h"
#include "load/load_record.h"

namespace rozeviz {

// A held value stays when its confidence exceeds the incoming one by more than this.
inline constexpr double REPLACE_MARGIN = 0.15;
// An empty field is not filled by a value whose confidence is below this.
inline constexpr double FILL_FLOOR = 0.3;

// Fields that may rightly hold the same value (a live load and a live unload, the same day).
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> TWIN_FIELD_PAIRS = {{
    {"pickup_type", "delivery_type"},
    {"pickup_window", "delivery_window"},
    {"pickup_datetime", "delivery_datetime"},
}};

// Stripped from both ends of the placeholder probe.
inline constexpr std::array<char32_t, 9> TRIM_PUNCTUATION = {
    U'.', U',', U';', U':', U'-', U'\u2013', U'\u2014', U'"', U'\'',
};

// A probe equal to one of these is a placeholder.
inline constexpr std::array<std::string_view, 16> PLACEHOLDER_ANSWERS = {
    "na",   "no",    "n/a",   "nil",     "nan",     "tbd",         "tba",        "n/s",
    "none", "null",  "empty", "blank",   "unknown", "no info",     "unspecified", "undisclosed",
};

// A probe beginning with one of these is a placeholder. The blank ending three of them
// is part of the prefix: "Unknown city" is a placeholder, "Unknowns" is not.
inline constexpr std::array<std::string_view, 20> PLACEHOLDER_PREFIXES = {
    "not mentioned",  "not specified",  "not provided",  "not stated",     "not given",
    "not discussed",  "not applicable", "not available", "not indicated",  "none mentioned",
    "none specified", "none provided",  "none given",    "no information", "no info ",
    "no mention",     "no details",     "no value",      "unknown ",       "unspecified ",
};

// One incoming field offered to the merge.
struct FieldCandidate {
  std::string_view name;  // one of kLoadFieldNames
  std::size_t index = 0;  // its record position
  std::string value;      // the incoming text, white space trimmed from both ends
  std::optional<double> confidence;  // the incoming `confidence` entry, if any

  bool operator==(const FieldCandidate&) const = default;
};

// The candidates of an incoming record, in record order; empty texts and placeholder
// answers ("N/A", "Not mentioned.", "TBD (to be decided)") give none.
std::vector<FieldCandidate> clean_field_candidates(const RozevIZDataWithConfidence& incoming);

// Folds an incoming extraction answer into the stored record; neither input changes.
RozevIZDataWithConfidence merge_load_fields(const RozevIZDataWithConfidence& stored,
                                            const RozevIZDataWithConfidence& incoming);

// The current load behind its lock. Created holding the empty record; lives as long as
// the shell. The lock is held only over a merge, a replacement or a copy: never while
// an event is sent or a network answer awaited, and no other lock is taken under it.
class ExtractionStore {
 public:
  ExtractionStore() = default;
  ExtractionStore(const ExtractionStore&) = delete;
  ExtractionStore& operator=(const ExtractionStore&) = delete;

  RozevIZDataWithConfidence snapshot() const;
  // Back to the empty record (new load, opened load, every capture start).
  void reset();
  // Merges under the lock, stores the result and answers a copy of it.
  RozevIZDataWithConfidence merge(const RozevIZDataWithConfidence& incoming);

 private:
  mutable std::mutex mutex_;
  RozevIZDataWithConfidence record_ = empty_load_record();
};

inline constexpr std::string_view LOAD_FIELDS_EVENT = "load:fields";

// Command bodies, called by the command bridge.
RozevIZDataWithConfidence get_load_fields(const ExtractionStore& store);
void reset_extraction(ExtractionStore& store);  // answers null; sends no event
// Merges `fields` into the store, then sends "load:fields" with the merged record
// outside the lock. When sending fails the call answers the emitter's error text and
// the store keeps the merged record.
std::expected<RozevIZDataWithConfidence, std::string> broadcast_load_fields(
    ExtractionStore& store, const RozevIZDataWithConfidence& fields, const EventEmitter& emit);

}  // namespace rozeviz
