/*
 * Fills the two model settings through a lookup function, which the overload without arguments
 * binds to the process environment.
 */
#include "core/llm_config.h"

#include <QString>

#include <cstdlib>

namespace rozeviz {
namespace {

bool valid_utf8(const std::string& s) {
  const QString decoded = QString::fromUtf8(s);
  // Decoding turns malformed bytes into U+FFFD, so such a value comes back as different bytes and
  // fails. An empty value passes and is kept.
  return decoded.toUtf8() == QByteArray::fromStdString(s);
}

}  // namespace

LlmConfig llm_config_from_env(const EnvLookup& getenv_fn) {
  auto pick = [&](const char* name, const char* fallback) {
    auto v = getenv_fn(name);
    return v && valid_utf8(*v) ? *v : std::string(fallback);
  };
  return {pick("OLLAMA_BASE_URL", kDefaultOllamaBaseUrl), pick("OLLAMA_MODEL", kDefaultOllamaModel)};
}

LlmConfig llm_config_from_env() {
  return llm_config_from_env([](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
  });
}

}  // namespace rozeviz
