/*
 * Sends a transcript to the local model and merges the load it answers with into the store.
 * Control runs one way: check the configuration, post the prompt, unwrap the `response` text,
 * strip its code fences, read it as a record, merge, then notify. A failure before the merge
 * returns an error sentence and leaves the store untouched.
 */
#include "load/local_extraction.h"

#include <optional>

#include "core/json/json_value.h"
#include "load/extraction_prompt.h"

namespace rozeviz {
namespace {

constexpr std::string_view kWhite = " \t\n\r\v\f";

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(kWhite);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(kWhite);
  return s.substr(first, last - first + 1);
}

// The `response` text of a generate answer; none when the answer is not the API's JSON.
std::optional<std::string> response_text(std::string_view body) {
  auto parsed = json::parse(body);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const json::Value* response = parsed->find("response");
  if (!response || !response->is_string()) return std::nullopt;
  return *response->get_string();
}

}  // namespace

bool local_model_enabled(std::string_view base_url) {
  return base_url.find("localhost") != std::string_view::npos || base_url.find("127.0.0.1") != std::string_view::npos;
}

std::string strip_code_fences(std::string_view text) {
  // The "```json" loop must run first; the plain one would take only the backticks and leave
  // "json" before the object. A fenced {} on its own line loses 7 characters in front and 3
  // behind, and the last trim removes the line breaks left over.
  std::string_view s = trim(text);
  while (s.starts_with("```json")) s.remove_prefix(7);
  while (s.starts_with("```")) s.remove_prefix(3);
  while (s.ends_with("```")) s.remove_suffix(3);
  return std::string(trim(s));
}

std::string generate_request_json(std::string_view model, std::string_view transcript) {
  std::string prompt;
  prompt.reserve(LOAD_EXTRACTION_PROMPT.size() + transcript.size());
  // The prompt is joined unescaped and escaped once as a whole below, so quotes and line breaks in
  // the transcript cannot break the body.
  prompt.append(LOAD_EXTRACTION_PROMPT).append(transcript);
  std::string body = R"({"stream":false,"model":)";
  json::append_json_string(body, model);
  body += R"(,"prompt":)";
  json::append_json_string(body, prompt);
  body += '}';
  return body;
}

std::expected<RozevIZDataWithConfidence, std::string> extract_load_data(const ExtractionRequest& req,
                                                                        const ConfigState& config,
                                                                        ExtractionStore& store,
                                                                        const LocalExtractionDeps& deps) {
  std::string model;
  bool enabled = false;
  {
    // Copies what is needed and releases the lock before the post, which may take minutes. Without
    // a configuration `enabled` stays false and the call is refused.
    std::lock_guard lock(*config.mu);
    if (config.config) {
      model = config.config->model;
      enabled = local_model_enabled(config.config->base_url);
    }
  }
  if (!enabled) return std::unexpected(LOCAL_MODEL_REFUSAL);

  auto answer = deps.post(deps.endpoint + LOCAL_MODEL_GENERATE_PATH, generate_request_json(model, req.transcript),
                          deps.limits);
  if (!answer) return std::unexpected(LOCAL_MODEL_FAILED_PREFIX + answer.error());
  // The body of an answer outside 200 to 299 becomes the cause in the error.
  if (answer->status < 200 || answer->status > 299) return std::unexpected(LOCAL_MODEL_FAILED_PREFIX + answer->body);
  auto response = response_text(answer->body);
  if (!response) return std::unexpected(std::string(LOCAL_MODEL_FAILED_PREFIX) + LOCAL_MODEL_JSON_CAUSE);

  auto record = load_fields_from_json_text(strip_code_fences(*response));
  // Quotes the response as it was before the fences were stripped.
  if (!record) return std::unexpected(LOCAL_MODEL_PARSE_PREFIX + record.error() + ". Raw: " + *response);

  // From here on the merged load is used, both for the event and for the caller, not the model's
  // answer alone.
  RozevIZDataWithConfidence merged = store.merge(*record);
  // The answer stands even when no window hears about it.
  if (deps.notify) (void)deps.notify(LOAD_FIELDS_EVENT, write_load_fields_json(merged));
  return merged;
}

}  // namespace rozeviz
