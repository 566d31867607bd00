// A credential store in memory, for tests: entries by account, and a failure to answer
// with instead when one is set.
#pragma once

#include <map>
#include <mutex>

#include "platform/secret_store.h"

namespace rozeviz::platform {

// Keeps secrets in a map under one mutex, so calls from several threads take turns. Each operation
// first counts itself in `calls`, then answers with `failure` if one is set, before it touches
// `entries`; a failed call is therefore counted but changes nothing stored.
class MemorySecretStore final : public SecretStore {
 public:
  std::expected<std::optional<std::string>, std::string> get(std::string_view account) override {
    std::lock_guard lock(mutex_);
    ++calls;
    if (failure) return std::unexpected(store_error_message(*failure));
    auto it = entries.find(std::string(account));
    if (it == entries.end()) return std::optional<std::string>{};
    return std::optional<std::string>{it->second};
  }
  std::expected<void, std::string> set(std::string_view account, std::string_view value) override {
    std::lock_guard lock(mutex_);
    ++calls;
    if (failure) return std::unexpected(store_error_message(*failure));
    // The limit is inclusive: 2560 bytes are stored, 2561 are refused and the old entry stays.
    if (value.size() > kMaxSecretBytes) return std::unexpected(store_error_message(StoreFailure::BadAttribute));
    entries[std::string(account)] = std::string(value);
    return {};
  }
  std::expected<void, std::string> remove(std::string_view account) override {
    std::lock_guard lock(mutex_);
    ++calls;
    if (failure) return std::unexpected(store_error_message(*failure));
    entries.erase(std::string(account));
    return {};
  }

  std::map<std::string, std::string> entries;
  // Stays in force for every later call until the test resets it.
  std::optional<StoreFailure> failure;
  int calls = 0;

 private:
  std::mutex mutex_;
};

}  // namespace rozeviz::platform
