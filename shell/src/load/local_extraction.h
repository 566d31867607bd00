// The development path of extraction: a transcript goes to a model server on this
// computer, its answer is read as a load and merged into the current one. Switched on
// only when OLLAMA_BASE_URL names the local computer; the requests always go to the
// fixed loopback endpoint, whatever else that variable says.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "core/llm_config.h"
#include "load/extraction_store.h"
#include "load/load_record.h"

namespace rozeviz {

inline constexpr char LOCAL_MODEL_ENDPOINT[] = "http://127.0.0.1:11434";
inline constexpr char LOCAL_MODEL_GENERATE_PATH[] = "/api/generate";

inline constexpr char LOCAL_MODEL_REFUSAL[] =
    "extract_load_data is the local-Ollama dev path only. Cloud extraction goes through the `extract` "
    "Edge Function. Set OLLAMA_BASE_URL=http://localhost:11434 to use this.";
inline constexpr char LOCAL_MODEL_FAILED_PREFIX[] = "Local Ollama generation failed: ";
inline constexpr char LOCAL_MODEL_PARSE_PREFIX[] = "Failed to parse LLM output as RozevIZDataWithConfidence: ";
inline constexpr char LOCAL_MODEL_TRANSPORT_CAUSE[] = "Reqwest error";
inline constexpr char LOCAL_MODEL_JSON_CAUSE[] = "Ollama JSON error";

// A model that never finishes, or answers without end, must not hold a worker and fill
// the memory: the call is bounded in time and in the size of its answer.
struct LocalModelLimits {
  std::chrono::milliseconds time_limit{std::chrono::minutes(3)};
  std::size_t max_answer_bytes = 4u * 1024u * 1024u;
};

// An HTTP answer as it came: the status and the body text.
struct HttpAnswer {
  int status = 0;
  std::string body;
};

// Posts a JSON body; answers the HTTP answer, or the cause when none came (the
// transport's wording, or the limit that ended the call).
using JsonPost = std::function<std::expected<HttpAnswer, std::string>(const std::string& url, const std::string& body,
                                                                     const LocalModelLimits& limits)>;

// Whether the base address switches the path on: it contains "localhost" or "127.0.0.1".
bool local_model_enabled(std::string_view base_url);

// Trims, drops leading "```json" and "```" markers and trailing "```" markers, trims again.
std::string strip_code_fences(std::string_view text);

// The request body: {"stream":false,"model":…,"prompt":…} with the prompt text followed
// directly by the transcript.
std::string generate_request_json(std::string_view model, std::string_view transcript);

struct LocalExtractionDeps {
  JsonPost post;
  EventEmitter notify;  // not "emit": Qt defines that word away
  LocalModelLimits limits{};
  std::string endpoint = LOCAL_MODEL_ENDPOINT;
};

// The command body of extract_load_data: the merged record, or the error sentence.
std::expected<RozevIZDataWithConfidence, std::string> extract_load_data(const ExtractionRequest& req,
                                                                        const ConfigState& config,
                                                                        ExtractionStore& store,
                                                                        const LocalExtractionDeps& deps);

}  // namespace rozeviz
