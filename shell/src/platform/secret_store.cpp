#include "platform/secret_store.h"

#include <cstring>

namespace rozeviz::platform {

std::string store_error_message(StoreFailure failure) {
  switch (failure) {
    case StoreFailure::PlatformFailure:
    case StoreFailure::NoStorageAccess:
      return "This computer has no secure place to keep the RingCentral login (on Linux that is a Secret Service "
             "such as GNOME Keyring or KWallet, running and unlocked). Nothing was saved.";
    case StoreFailure::NoEntry:
    case StoreFailure::BadAttribute:
    case StoreFailure::Other:
      break;
  }
  return "The secure store refused the request";
}

void wipe(std::string& secret) noexcept {
  if (secret.empty()) return;
  // Through a volatile pointer, so the compiler cannot drop a store to memory about to be freed.
  volatile char* p = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  secret.clear();
}

}  // namespace rozeviz::platform
