// The local model's answer as extract_load_data meets it: the generate API's JSON around
// a text that may sit in markdown code fences and should hold a load record, merged into
// the stored record and announced to the windows. The input is tried both as the whole
// HTTP body and as the `response` text of a well-formed body, so the fence trimming and
// the record reader get arbitrary text, not only what survives the outer JSON.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/llm_config.h"
#include "fuzz_check.h"
#include "load/extraction_store.h"
#include "core/json/json_value.h"
#include "load/load_record.h"
#include "load/local_extraction.h"

using namespace rozeviz;

namespace {

bool space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

void check_stripped(std::string_view text) {
  const std::string stripped = strip_code_fences(text);
  // A trimmed piece of the input, never anything added.
  FUZZ_CHECK(text.find(stripped) != std::string_view::npos);
  if (!stripped.empty()) FUZZ_CHECK(!space(stripped.front()) && !space(stripped.back()));
}

void check_answer(const ConfigState& config, std::string body) {
  ExtractionStore store;
  std::string announced;
  LocalExtractionDeps deps;
  deps.post = [&body](const std::string&, const std::string&, const LocalModelLimits&) {
    return std::expected<HttpAnswer, std::string>(HttpAnswer{200, body});
  };
  deps.notify = [&announced](std::string_view, std::string payload) -> std::expected<void, std::string> {
    announced = std::move(payload);
    return {};
  };
  auto result = extract_load_data(ExtractionRequest{"a broker call"}, config, store, deps);
  if (!result) {
    const std::string& error = result.error();
    FUZZ_CHECK(error.starts_with(LOCAL_MODEL_FAILED_PREFIX) || error.starts_with(LOCAL_MODEL_PARSE_PREFIX));
    FUZZ_CHECK(get_load_fields(store) == empty_load_record());
    return;
  }
  // What was merged is what the store keeps and what the windows heard.
  FUZZ_CHECK(get_load_fields(store) == *result);
  auto heard = load_fields_from_json_text(announced);
  FUZZ_CHECK(heard && *heard == *result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_stripped(text);

  ConfigState config;
  config.config = std::make_shared<LlmConfig>(LlmConfig{"http://localhost:11434", "local-model"});
  check_answer(config, std::string(text));
  std::string wrapped = R"({"model":"local-model","done":true,"response":)";
  json::append_json_string(wrapped, text);
  wrapped += '}';
  check_answer(config, std::move(wrapped));
  return 0;
}
