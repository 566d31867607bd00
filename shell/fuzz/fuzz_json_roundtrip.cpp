// The JSON reader: any text is read or refused with a sentence; what it reads, the writer
// writes back as text that reads to the same value and writes to the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "core/json/json_value.h"

using namespace rozeviz::json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t steps = 0;
  ParseOptions options;
  options.position_steps = &steps;
  auto v = parse(text, options);
  // Position tracking stays linear in the text (a bound, not a timing).
  FUZZ_CHECK(steps <= 3 * size + 16);
  if (!v) {
    FUZZ_CHECK(!v.error().message.empty());
    return 0;
  }
  const std::string once = write_compact(*v);
  auto again = parse(once);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == *v);
  FUZZ_CHECK(write_compact(*again) == once);

  auto lead = parse_leading(text);
  FUZZ_CHECK(lead.has_value() && !lead->trailing && lead->value == *v);
  return 0;
}
