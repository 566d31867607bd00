// What the update endpoint offers: version order and the manifest the updater reads.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rozeviz::updater {

// A semantic version with its pre-release identifiers; build metadata is read and
// ignored for order.
struct Version {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;
};
std::optional<Version> parse_version(std::string_view text);
// <0, 0, >0 in semantic-version precedence.
int compare_versions(const Version& a, const Version& b);

// The platform key of this build's packages in the manifest.
inline constexpr char kPlatformKey[] = "linux-x86_64";

struct Release {
  std::string version;
  std::string notes;
  std::string url;
  std::string signature;  // the ".minisig" file's text
};

// The manifest of the endpoint's 200 answer: {version, notes?, pub_date?, platforms:
// {<platform>: {url, signature}}}. Errors are sentences for the check's failure text.
std::expected<Release, std::string> parse_manifest(std::string_view json_text);

// Only a strictly newer release is an update (the package's signed comment must also name
// the offered version, so an older signed package cannot pass as a newer one).
std::expected<bool, std::string> is_newer(std::string_view offered, std::string_view running);

// Which package addresses a build downloads from. Release builds take https only;
// development builds also take plain http to this computer (the local stand-in).
enum class AddressRule { https, https_or_loopback_http };
std::expected<void, std::string> check_package_address(std::string_view url, AddressRule rule);

}  // namespace rozeviz::updater
