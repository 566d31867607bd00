// The command argument readers: whatever text a page sends, each key decodes or fails
// with the argument error sentence, never anything else.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "core/commands/args.h"
#include "load/load_record.h"

using namespace rozeviz;

namespace {

// A decoded value passes whatever it holds; only a failure's wording is checked. For key `x` the
// error must begin "invalid args `x` for command `c`: ", and what follows is free.
template <typename T>
void check(const std::expected<T, std::string>& r, std::string_view key) {
  if (r) return;
  FUZZ_CHECK(r.error().starts_with("invalid args `" + std::string(key) + "` for command `c`: "));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The name `c` is also written into the prefix that check() expects, so the two must change
  // together.
  const commands::CommandArgs args("c", text);
  // A reader's failure does not end the run, so one input reaches all six readers.
  check(args.string("text"), "text");
  check(args.optional_string("captureId"), "captureId");
  check(args.boolean("enabled"), "enabled");
  check(args.i32("x"), "x");
  // The declared type names the result, so record() is called without a template argument.
  const std::function<std::expected<RozevIZDataWithConfidence, std::string>(const json::Value&)> fields =
      load_fields_from_value;
  check(args.record("fields", fields), "fields");
  const std::function<std::expected<ExtractionRequest, std::string>(const json::Value&)> req =
      extraction_request_from_value;
  check(args.record("req", req), "req");
  return 0;
}
