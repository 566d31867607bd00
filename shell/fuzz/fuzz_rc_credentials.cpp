// The stored telephony login's readers: a keyring value and the command's argument. Any
// bytes are read or refused; what is read, written out and read again is the same login.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "rc_credentials/rc_credentials.h"

using namespace rozeviz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto stored = read_stored_credentials(text)) {
    auto written = write_rc_credentials_json(*stored);
    FUZZ_CHECK(written.has_value());
    auto back = read_stored_credentials(*written);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(*back == *stored);
  }
  if (auto doc = json::parse(text)) {
    if (auto arg = rc_credentials_from_value(*doc)) {
      auto written = write_rc_credentials_json(*arg);
      FUZZ_CHECK(written.has_value());
      auto back = read_stored_credentials(*written);
      FUZZ_CHECK(back.has_value());
      FUZZ_CHECK(*back == *arg);
    }
  }
  return 0;
}
