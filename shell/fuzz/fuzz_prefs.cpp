// The preferences file reader: any bytes are read or refused; what is read, written out
// and read again is the same preferences, and writing is stable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "shortcuts/prefs.h"

using namespace rozeviz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto prefs = read_prefs(text);
  if (!prefs) return 0;
  const std::string written = write_prefs(*prefs);
  auto back = read_prefs(written);
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(*back == *prefs);
  FUZZ_CHECK(write_prefs(*back) == written);
  return 0;
}
