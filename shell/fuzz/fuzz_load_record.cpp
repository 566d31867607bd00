// The load record readers, both forms (the command argument's JSON value and the local
// model's text), and the merge of what they read into a stored record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "load/extraction_store.h"
#include "load/load_record.h"

using namespace rozeviz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  auto fields = load_fields_from_json_text(text);
  if (!fields) FUZZ_CHECK(fields.error().find(" at line ") != std::string::npos);
  auto request = extraction_request_from_json_text(text);
  if (request) {
    auto back = extraction_request_from_json_text(write_extraction_request_json(*request));
    FUZZ_CHECK(back && *back == *request);
  }

  if (auto value = json::parse(text)) {
    auto by_value = load_fields_from_value(*value);
    if (by_value) {
      auto back = load_fields_from_json_text(write_load_fields_json(*by_value));
      FUZZ_CHECK(back && *back == *by_value);
    }
    (void)extraction_request_from_value(*value);
    (void)load_record_from_value(*value);
  }

  if (fields) {
    const RozevIZDataWithConfidence empty = empty_load_record();
    const RozevIZDataWithConfidence once = merge_load_fields(empty, *fields);
    (void)clean_field_candidates(*fields);
    (void)merge_load_fields(once, *fields);
    (void)merge_load_fields(*fields, once);
    // What the merge keeps is a record the readers take back.
    auto back = load_fields_from_json_text(write_load_fields_json(once));
    FUZZ_CHECK(back && *back == once);
  }
  return 0;
}
