// The credential store over the Secret Service (GNOME Keyring, KWallet) through
// qtkeychain. Each call runs its job on the calling thread under its own event loop, so
// it may run on any worker thread; the plain-file fallback of the library stays off.
#pragma once

#include <chrono>

#include "platform/secret_store.h"

namespace rozeviz::platform {

class KeyringStore final : public SecretStore {
 public:
  explicit KeyringStore(std::string service, std::chrono::milliseconds timeout = std::chrono::seconds(30))
      : service_(std::move(service)), timeout_(timeout) {}

  std::expected<std::optional<std::string>, std::string> get(std::string_view account) override;
  std::expected<void, std::string> set(std::string_view account, std::string_view value) override;
  std::expected<void, std::string> remove(std::string_view account) override;

 private:
  std::string service_;
  std::chrono::milliseconds timeout_;
};

// The sentence when a store call ended without an answer.
inline constexpr char kStoreDidNotFinish[] = "The secure store call did not finish";

// The entry's limits, checked before the store is called; the breach is a BadAttribute.
std::optional<StoreFailure> check_entry(std::string_view service, std::string_view account, std::size_t value_bytes);

}  // namespace rozeviz::platform
