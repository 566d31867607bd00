// The credential store over the Secret Service (GNOME Keyring, KWallet) through
// qtkeychain. Each call runs its job on the calling thread under its own event loop, so
// it may run on any worker thread; the plain-file fallback of the library stays off.
// The copies of a secret this file makes are wiped as soon as the library has its own;
// the library's copies and those of the D-Bus messages are its own to free, not ours to
// wipe, so the wipe shortens a secret's life in our memory but does not end it.
#pragma once

#include <chrono>

#include "platform/bounded_store.h"
#include "platform/secret_store.h"

namespace rozeviz::platform {

// A call waits for the store's answer at most `timeout`, or for as long as it takes when
// the timeout is kForever (the BoundedStore over it then keeps the time).
class KeyringStore final : public SecretStore {
 public:
  static constexpr std::chrono::milliseconds kForever = std::chrono::milliseconds::max();
  explicit KeyringStore(std::string service, std::chrono::milliseconds timeout = std::chrono::seconds(30))
      : service_(std::move(service)), timeout_(timeout) {}

  std::expected<std::optional<std::string>, std::string> get(std::string_view account) override;
  std::expected<void, std::string> set(std::string_view account, std::string_view value) override;
  std::expected<void, std::string> remove(std::string_view account) override;

 private:
  std::string service_;
  std::chrono::milliseconds timeout_;
};

// The entry's limits, checked before the store is called; the breach is a BadAttribute.
std::optional<StoreFailure> check_entry(std::string_view service, std::string_view account, std::size_t value_bytes);

}  // namespace rozeviz::platform
