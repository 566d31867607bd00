// Local-model settings, read once from the environment at start-up.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace rozeviz {

inline constexpr char kDefaultOllamaBaseUrl[] = "https://ollama.com";
inline constexpr char kDefaultOllamaModel[] = "gemma4:31b-cloud";

struct LlmConfig {
  std::string base_url;
  std::string model;
};

// An unset variable, or one whose value is not valid UTF-8, takes its default.
using EnvLookup = std::function<std::optional<std::string>(const char*)>;
LlmConfig llm_config_from_env(const EnvLookup& getenv_fn);
LlmConfig llm_config_from_env();

struct ConfigState {
  std::shared_ptr<std::mutex> mu = std::make_shared<std::mutex>();
  std::shared_ptr<LlmConfig> config;
};

}  // namespace rozeviz
