// The engine's switches built from a QTWEBENGINE_CHROMIUM_FLAGS of one's own: whatever it
// holds, ours come out as switches of their own (no quote left open swallows them), and
// building again from the result changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/engine_flags.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view given(reinterpret_cast<const char*>(data), size);
  const std::string once = rozeviz::with_engine_flags(given);
  FUZZ_CHECK(rozeviz::with_engine_flags(once) == once);
  FUZZ_CHECK((' ' + once + ' ').find(" --disable-background-timer-throttling ") != std::string::npos);
  return 0;
}
