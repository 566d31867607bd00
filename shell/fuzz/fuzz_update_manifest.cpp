// The update endpoint's manifest and the versions in it: any bytes are read or refused;
// a release that is read names a valid version, a web address and a signature; version
// order is a total order that agrees with the strictly-newer rule.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "updater/release.h"

using namespace rozeviz::updater;

namespace {

constexpr std::string_view kKnown[] = {"0.9.3", "0.9.3-rc.1", "0.9.3-rc.1.a", "1.0.0", "99.0.0", "0.0.0-0", "0.9.3+build.7"};

void check_order(std::string_view text) {
  auto v = parse_version(text);
  if (!v) return;
  FUZZ_CHECK(compare_versions(*v, *v) == 0);
  for (auto known : kKnown) {
    auto k = parse_version(known);
    FUZZ_CHECK(k.has_value());
    const int ab = compare_versions(*v, *k);
    const int ba = compare_versions(*k, *v);
    FUZZ_CHECK((ab > 0) == (ba < 0) && (ab == 0) == (ba == 0));
    auto newer = is_newer(text, known);
    FUZZ_CHECK(newer.has_value() && *newer == (ab > 0));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_order(text);
  auto release = parse_manifest(text);
  if (!release) {
    FUZZ_CHECK(!release.error().empty());
    return 0;
  }
  FUZZ_CHECK(parse_version(release->version).has_value());
  FUZZ_CHECK(release->url.starts_with("https://") || release->url.starts_with("http://"));
  FUZZ_CHECK(!release->signature.empty());
  check_order(release->version);
  return 0;
}
