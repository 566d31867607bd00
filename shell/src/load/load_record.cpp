/*
 * Turns load records, their confidence maps and transcript requests into JSON text and back. The
 * value entry points and the text entry points share the same readers; a Form passed down decides
 * whether an error message also says where the fault is. Records may come as objects, matched by
 * key, or as arrays, matched by position, and the first fault ends the reading with its message
 * handed up unchanged. Writers append to one growing string, so a record can be nested inside a
 * larger object. Names, array positions and struct members are tied together by a shared index
 * from 0 to 17.
 */
#include "load/load_record.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace rozeviz {

namespace {

using json::Value;
using Fields = std::array<std::string RozevIZData::*, kLoadFieldCount>;

// Entry i must point at the member that kLoadFieldNames[i] names: "rate" is entry 13 in both
// tables. Swapping two entries in just one of them still compiles but stores texts under the wrong
// field. Raising kLoadFieldCount without adding an entry here also compiles and leaves a null
// member pointer at the end.
constexpr Fields kFieldMembers = {
    &RozevIZData::driver_location,   &RozevIZData::pickup_location,
    &RozevIZData::pickup_datetime,   &RozevIZData::pickup_type,
    &RozevIZData::pickup_window,     &RozevIZData::delivery_location,
    &RozevIZData::delivery_datetime, &RozevIZData::delivery_type,
    &RozevIZData::delivery_window,   &RozevIZData::stops,
    &RozevIZData::commodity,         &RozevIZData::equipment_type,
    &RozevIZData::trailer_instructions, &RozevIZData::rate,
    &RozevIZData::miles,             &RozevIZData::deadhead_miles,
    &RozevIZData::weight,            &RozevIZData::additional_notes,
};

// These descriptions go into error sentences as what was expected; they have no say in what is
// accepted.
constexpr std::string_view kDataDesc = "struct RozevIZData";
constexpr std::string_view kFieldsDesc = "struct RozevIZDataWithConfidence";
constexpr std::string_view kRequestDesc = "struct ExtractionRequest";

// The two forms read the same way; only the text form says where a fault is.
struct Form {
  // True for values parsed from text, false for values handed over ready-made, which may have been
  // built in code and have no source text to point into.
  bool with_position;

  std::string at(std::string message, json::Position pos) const {
    if (with_position) message += json::position_suffix(pos);
    return message;
  }
  std::string wrong_type(const Value& v, std::string_view expected) const {
    return at(json::invalid_type_message(v, expected), json::fault_position(v));
  }
  // Placed at the end of the repeated key because the readers refuse it before looking at its
  // value.
  std::string duplicate(const json::Member& m) const {
    return at("duplicate field `" + m.key + "`", m.key_end);
  }
  // Points at the end of the object, since absence is known only once the last member has been
  // passed.
  std::string missing(std::string_view name, const Value& object) const {
    return at("missing field `" + std::string(name) + "`", object.end());
  }
  // An array with more elements than the record has members. The text reader stops
  // after the last member it knows and finds the next element where it wanted "]".
  std::string surplus(const Value::Array& items, std::size_t known) const {
    // The caller must have checked that there are more than `known` items. With 19 items and 18
    // known, items[18] is the nineteenth, the first one too many; the value form says "invalid
    // length 19" instead.
    if (with_position) return at("trailing characters", items[known].begin());
    return "invalid length " + std::to_string(items.size()) +
           ", expected fewer elements in array";
  }
};

template <class T>
using Result = std::expected<T, std::string>;

// Nothing is converted: a bare number such as 1200, or null, under "rate" fails the whole record,
// although leaving "rate" out is accepted.
Result<std::string> read_text(const Value& v, const Form& form) {
  if (const std::string* s = v.get_string()) return *s;
  return std::unexpected(form.wrong_type(v, "a string"));
}

// Fields that do not occur keep their empty text, so {} gives an empty record and an array holding
// one string sets driver_location alone. Both shapes store through the same index.
Result<RozevIZData> read_data(const Value& v, const Form& form) {
  RozevIZData out;
  if (const Value::Object* obj = v.get_object()) {
    // Kept apart from the texts because a field already read as "" looks the same as one not yet
    // read.
    std::array<bool, kLoadFieldCount> seen{};
    for (const json::Member& m : *obj) {
      auto index = load_record_field_index(m.key);
      if (!index) continue;  // unknown members are skipped whatever they hold
      if (seen[*index]) return std::unexpected(form.duplicate(m));
      seen[*index] = true;
      auto text = read_text(m.value, form);
      if (!text) return std::unexpected(std::move(text.error()));
      out.field(*index) = std::move(*text);
    }
    return out;
  }
  if (const Value::Array* items = v.get_array()) {
    // The cap keeps field(i) inside its table when the array is too long; a shorter array is
    // accepted.
    std::size_t n = std::min(items->size(), kLoadFieldCount);
    for (std::size_t i = 0; i < n; ++i) {
      auto text = read_text((*items)[i], form);
      if (!text) return std::unexpected(std::move(text.error()));
      out.field(i) = std::move(*text);
    }
    // Checked after the known elements, so a wrong type among the first 18 is reported ahead of
    // the surplus.
    if (items->size() > kLoadFieldCount)
      return std::unexpected(form.surplus(*items, kLoadFieldCount));
    return out;
  }
  return std::unexpected(form.wrong_type(v, kDataDesc));
}

// A map keeps every key as it came; a repeated key takes its last value, as JSON
// objects read into maps usually do.
Result<ConfidenceMap> read_confidence(const Value& v, const Form& form) {
  // Unlike the records, a map has no array form. An empty object is valid and gives an empty map.
  const Value::Object* obj = v.get_object();
  if (!obj) return std::unexpected(form.wrong_type(v, "a map"));
  ConfidenceMap out;
  out.reserve(obj->size());
  for (const json::Member& m : *obj) {
    // The range is not checked: 1.5 or -1 is kept as it came.
    auto number = m.value.get_f64();
    if (!number) return std::unexpected(form.wrong_type(m.value, "f64"));
    // A plain insert would keep the first value; here {"rate":0.2,"rate":0.9} ends as 0.9.
    out.insert_or_assign(m.key, *number);
  }
  return out;
}

// The order matters: the values 0, 1 and 2 serve as slots in `seen` and as positions in the array
// form, so they must follow the members of RozevIZDataWithConfidence.
enum class FieldsMember { Data, Confidence, ModelConfidence };

// All three members are optional: {} gives an empty load with two empty maps. A fault inside
// "data" fails the whole value, and its message does not name the outer member.
Result<RozevIZDataWithConfidence> read_fields(const Value& v, const Form& form) {
  RozevIZDataWithConfidence out;
  // Shared by the object and array branches; it stores straight into `out` and returns only
  // success or the error.
  auto read_member = [&](FieldsMember which, const Value& mv) -> Result<void> {
    switch (which) {
      case FieldsMember::Data: {
        auto data = read_data(mv, form);
        if (!data) return std::unexpected(std::move(data.error()));
        out.data = std::move(*data);
        return {};
      }
      case FieldsMember::Confidence:
      case FieldsMember::ModelConfidence: {
        auto map = read_confidence(mv, form);
        if (!map) return std::unexpected(std::move(map.error()));
        (which == FieldsMember::Confidence ? out.confidence : out.model_confidence) =
            std::move(*map);
        return {};
      }
    }
    // The cases above all return; this is reached only by a value outside the enum.
    return {};
  };

  if (const Value::Object* obj = v.get_object()) {
    std::array<bool, 3> seen{};
    for (const json::Member& m : *obj) {
      FieldsMember which;
      if (m.key == "data") which = FieldsMember::Data;
      else if (m.key == "confidence") which = FieldsMember::Confidence;
      else if (m.key == "model_confidence") which = FieldsMember::ModelConfidence;
      else continue;
      auto slot = static_cast<std::size_t>(which);
      // A second "confidence" member is refused here, whereas a repeated key inside that map is
      // not.
      if (seen[slot]) return std::unexpected(form.duplicate(m));
      seen[slot] = true;
      if (auto r = read_member(which, m.value); !r) return std::unexpected(std::move(r.error()));
    }
    return out;
  }
  if (const Value::Array* items = v.get_array()) {
    constexpr std::size_t kMembers = 3;
    // An array of two gives data and confidence and leaves model_confidence empty.
    std::size_t n = std::min(items->size(), kMembers);
    for (std::size_t i = 0; i < n; ++i) {
      if (auto r = read_member(static_cast<FieldsMember>(i), (*items)[i]); !r)
        return std::unexpected(std::move(r.error()));
    }
    if (items->size() > kMembers) return std::unexpected(form.surplus(*items, kMembers));
    return out;
  }
  return std::unexpected(form.wrong_type(v, kFieldsDesc));
}

Result<ExtractionRequest> read_request(const Value& v, const Form& form) {
  ExtractionRequest out;
  if (const Value::Object* obj = v.get_object()) {
    // Tracks the key, not the text: {"transcript":""} is accepted, and {} is not.
    bool seen = false;
    for (const json::Member& m : *obj) {
      if (m.key != "transcript") continue;
      if (seen) return std::unexpected(form.duplicate(m));
      seen = true;
      auto text = read_text(m.value, form);
      if (!text) return std::unexpected(std::move(text.error()));
      out.transcript = std::move(*text);
    }
    // The one record without a default: a request with nothing to extract from is refused.
    if (!seen) return std::unexpected(form.missing("transcript", v));
    return out;
  }
  if (const Value::Array* items = v.get_array()) {
    // Must come before front(), which is undefined on an empty array.
    if (items->empty()) {
      return std::unexpected(form.at(
          "invalid length 0, expected " + std::string(kRequestDesc) + " with 1 element", v.end()));
    }
    auto text = read_text(items->front(), form);
    if (!text) return std::unexpected(std::move(text.error()));
    out.transcript = std::move(*text);
    if (items->size() > 1) return std::unexpected(form.surplus(*items, 1));
    return out;
  }
  return std::unexpected(form.wrong_type(v, kRequestDesc));
}

// Text form: syntax faults of the text come first, then the record's own faults, then
// whatever follows the value.
template <class T, class ReadFn>
Result<T> read_text_form(std::string_view text, ReadFn read) {
  // Both limits are handed to the parser, so they hold before a record reader sees the value.
  json::ParseOptions options;
  options.max_bytes = kRecordTextMaxBytes;
  options.max_depth = kRecordTextMaxDepth;
  // The leading value is parsed on its own so that text after it does not hide a fault inside it:
  // for {"transcript":5} x the error is about the 5, and the x is reported only when the record
  // itself reads well.
  auto parsed = json::parse_leading(text, options);
  if (!parsed) return std::unexpected(parsed.error().text());
  const Form form{true};
  auto record = read(parsed->value, form);
  if (!record) return std::unexpected(std::move(record.error()));
  if (parsed->trailing) return std::unexpected(form.at("trailing characters", *parsed->trailing));
  return record;
}

void append_confidence_object(std::string& out, const ConfidenceMap& map) {
  // Pointers to the map's own entries are sorted, which copies no keys; they stay valid because
  // the map is not changed here. The order is by character code, so "Rate" comes before "miles".
  std::vector<const ConfidenceMap::value_type*> entries;
  entries.reserve(map.size());
  for (const auto& entry : map) entries.push_back(&entry);
  std::sort(entries.begin(), entries.end(),
            [](const auto* a, const auto* b) { return a->first < b->first; });
  out += '{';
  bool first = true;
  for (const auto* entry : entries) {
    if (!first) out += ',';
    first = false;
    json::append_json_string(out, entry->first);
    out += ':';
    json::append_json_number(out, entry->second);
  }
  out += '}';
}

// Empty fields are written too, as "", so the output has 18 members whatever the record holds.
void append_record(std::string& out, const RozevIZData& record) {
  out += '{';
  for (std::size_t i = 0; i < kLoadFieldCount; ++i) {
    if (i != 0) out += ',';
    out += '"';
    out += kLoadFieldNames[i];  // plain ASCII names, nothing to escape
    out += "\":";
    json::append_json_string(out, record.field(i));
  }
  out += '}';
}

}  // namespace

// The index is not checked; 18 or more reads past the table.
std::string& RozevIZData::field(std::size_t index) { return this->*kFieldMembers[index]; }
const std::string& RozevIZData::field(std::size_t index) const {
  return this->*kFieldMembers[index];
}

RozevIZDataWithConfidence empty_load_record() { return RozevIZDataWithConfidence{}; }

// The index found here is also the position in kFieldMembers, which lets read_data store without a
// second lookup.
std::optional<std::size_t> load_record_field_index(std::string_view name) {
  for (std::size_t i = 0; i < kLoadFieldCount; ++i)
    if (kLoadFieldNames[i] == name) return i;
  return std::nullopt;
}

json::Value load_record_to_value(const RozevIZData& record) {
  Value::Object members;
  members.reserve(kLoadFieldCount);
  // The positions stay empty because these members come from no text.
  for (std::size_t i = 0; i < kLoadFieldCount; ++i)
    members.push_back(json::Member{std::string(kLoadFieldNames[i]),
                                   Value::string(record.field(i)), {}, {}});
  return Value::object(std::move(members));
}

// Reading back what load_record_to_value built gives an equal record.
std::expected<RozevIZData, std::string> load_record_from_value(json::Value value) {
  return read_data(value, Form{false});
}

std::string write_load_record_json(const RozevIZData& record) {
  std::string out;
  append_record(out, record);
  return out;
}

std::string write_load_fields_json(const RozevIZDataWithConfidence& record) {
  std::string out;
  // A starting size that saves regrowth, not a limit.
  out.reserve(512);
  out += "{\"data\":";
  append_record(out, record.data);
  out += ",\"confidence\":";
  append_confidence_object(out, record.confidence);
  // Nothing is lost by leaving it out: read_fields gives an absent member an empty map.
  if (!record.model_confidence.empty()) {
    out += ",\"model_confidence\":";
    append_confidence_object(out, record.model_confidence);
  }
  out += '}';
  return out;
}

std::string write_extraction_request_json(const ExtractionRequest& request) {
  std::string out = "{\"transcript\":";
  json::append_json_string(out, request.transcript);
  out += '}';
  return out;
}

std::expected<RozevIZDataWithConfidence, std::string> load_fields_from_value(
    const json::Value& value) {
  return read_fields(value, Form{false});
}

std::expected<ExtractionRequest, std::string> extraction_request_from_value(
    const json::Value& value) {
  return read_request(value, Form{false});
}

std::expected<RozevIZDataWithConfidence, std::string> load_fields_from_json_text(
    std::string_view text) {
  return read_text_form<RozevIZDataWithConfidence>(text, read_fields);
}

std::expected<ExtractionRequest, std::string> extraction_request_from_json_text(
    std::string_view text) {
  return read_text_form<ExtractionRequest>(text, read_request);
}

}  // namespace rozeviz
