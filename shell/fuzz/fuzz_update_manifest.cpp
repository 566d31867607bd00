// The update endpoint's manifest and the versions in it: any bytes are read or refused;
// a release that is read names a valid version, a web address and a signature; version
// order is a total order that agrees with the strictly-newer rule; the package address rule
// takes nothing under the release rule that the development rule refuses, and only https
// there; a trusted comment counts only as the exact text of the version it names.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "updater/minisign.h"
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

void check_address(std::string_view url) {
  const auto release = check_package_address(url, AddressRule::https);
  const auto development = check_package_address(url, AddressRule::https_or_loopback_http);
  if (release) FUZZ_CHECK(development.has_value());
  if (!release) FUZZ_CHECK(!release.error().empty());
  if (!development) FUZZ_CHECK(!development.error().empty());
  if (release) {
    std::string scheme(url.substr(0, 6));
    for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    FUZZ_CHECK(scheme == "https:");
  }
}

void check_comment(std::string_view text, std::string_view version) {
  const bool taken = check_package_comment(text, version).has_value();
  FUZZ_CHECK(taken == (text == package_comment(version)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_order(text);
  check_address(text);
  check_comment(text, "0.9.3");
  auto release = parse_manifest(text);
  if (!release) {
    FUZZ_CHECK(!release.error().empty());
    return 0;
  }
  FUZZ_CHECK(parse_version(release->version).has_value());
  FUZZ_CHECK(release->url.starts_with("https://") || release->url.starts_with("http://"));
  FUZZ_CHECK(!release->signature.empty());
  check_order(release->version);
  check_address(release->url);
  check_comment(package_comment(release->version), release->version);
  return 0;
}
