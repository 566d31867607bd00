/*
 * Turns store failures into the user's sentence and overwrites secrets in memory before their
 * storage is reused or freed.
 */
#include "platform/secret_store.h"

#include <sodium.h>

namespace rozeviz::platform {

std::string store_error_message(StoreFailure failure) {
  switch (failure) {
    case StoreFailure::PlatformFailure:
    case StoreFailure::NoStorageAccess:
      return "This computer has no secure place to keep the RingCentral login (on Linux that is a Secret Service "
             "such as GNOME Keyring or KWallet, running and unlocked). Nothing was saved.";
    // These three share the general sentence after the switch.
    case StoreFailure::NoEntry:
    case StoreFailure::BadAttribute:
    case StoreFailure::Other:
      break;
  }
  return "The secure store refused the request";
}

// libsodium's zeroing is never optimised away, even for memory about to be freed.
void wipe_memory(void* data, std::size_t size) noexcept {
  if (size > 0) sodium_memzero(data, size);
}

void wipe(std::string& secret) noexcept {
  // Must come before clear(), which sets the size to 0 and would leave nothing to overwrite.
  wipe_memory(secret.data(), secret.size());
  secret.clear();
}

}  // namespace rozeviz::platform
