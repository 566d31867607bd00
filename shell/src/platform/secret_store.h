// The credential store behind the stored telephony login: get, set and delete of one
// secret per account name under a fixed service. Each call opens the entry afresh;
// nothing is cached. Failures are already the user's sentence.
#pragma once

#include <expected>
#include <optional>
#include <cstddef>
#include <string>
#include <string_view>

namespace rozeviz::platform {

// What a store layer can report; NoEntry is never a failure of an operation.
enum class StoreFailure {
  PlatformFailure,  // the system's store failed (or is locked)
  NoStorageAccess,  // no store can be reached
  NoEntry,
  BadAttribute,     // an attribute of the entry is empty or too long
  Other,
};

// The sentence the pages show for a failure of the store.
std::string store_error_message(StoreFailure failure);

// Largest value one entry holds, in bytes.
inline constexpr std::size_t kMaxSecretBytes = 2560;

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The bytes, or none when there is no entry.
  virtual std::expected<std::optional<std::string>, std::string> get(std::string_view account) = 0;
  virtual std::expected<void, std::string> set(std::string_view account, std::string_view value) = 0;
  // No entry counts as success.
  virtual std::expected<void, std::string> remove(std::string_view account) = 0;
};

// Overwrites a buffer that held a secret before it is released.
void wipe(std::string& secret) noexcept;
void wipe_memory(void* data, std::size_t size) noexcept;

}  // namespace rozeviz::platform
