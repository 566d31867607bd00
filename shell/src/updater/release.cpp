/*
 * Reads version strings and the endpoint's JSON manifest, puts versions in order, and decides
 * which package addresses may be fetched. parse_manifest admits a release only if parse_version
 * accepts its version, and is_newer parses both sides before compare_versions ranks them. An
 * address is looked at twice: by its prefix in parse_manifest, then as a parsed URL in
 * check_package_address, under the build's rule. No function here keeps state; bad input comes
 * back as an empty optional or as a sentence that says what was wrong.
 */
#include "updater/release.h"

#include <QStringList>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <charconv>

#include "core/ascii.h"

namespace rozeviz::updater {
namespace {

// An empty identifier is refused, which is how "1.0.0-" and "1.0.0-a..b" fail: split hands over
// the empty piece between or after the separators.
bool identifier_chars(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'))
      return false;
  return true;
}

// Takes "0" but not "01". A number too large for the type fails through from_chars' error code
// instead of wrapping, and an empty piece fails because there are no digits to read.
std::optional<unsigned long long> numeric(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  unsigned long long v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Keeps empty pieces: "1..2" gives "1", "" and "2", and empty text gives one empty piece. The
// pieces are views into `s`, so they last only as long as its text.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  Version v;
  // Build metadata is cut off before the search for '-', because it may hold one itself: in
  // "1.0.0+a-b" the dash starts no pre-release.
  if (size_t plus = text.find('+'); plus != std::string_view::npos) {
    for (auto id : split(text.substr(plus + 1), '.'))
      if (!identifier_chars(id)) return std::nullopt;
    text = text.substr(0, plus);
  }
  std::string_view core = text;
  // Only the first dash separates: "1.0.0-rc-1.2" has the core "1.0.0" and the identifiers "rc-1"
  // and "2".
  if (size_t dash = text.find('-'); dash != std::string_view::npos) {
    core = text.substr(0, dash);
    for (auto id : split(text.substr(dash + 1), '.')) {
      if (!identifier_chars(id)) return std::nullopt;
      // This also turns away digits that overflow. compare_versions dereferences numeric() without
      // a test and relies on it.
      if (all_digits(id) && !numeric(id)) return std::nullopt;  // leading zero
      v.pre_release.emplace_back(id);
    }
  }
  auto parts = split(core, '.');
  if (parts.size() != 3) return std::nullopt;
  auto a = numeric(parts[0]), b = numeric(parts[1]), c = numeric(parts[2]);
  if (!a || !b || !c) return std::nullopt;
  v.major = *a;
  v.minor = *b;
  v.patch = *c;
  return v;
}

int compare_versions(const Version& a, const Version& b) {
  // Compares instead of subtracting, since the fields are unsigned and 1 - 2 would wrap to a huge
  // value.
  auto cmp = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (int c = cmp(a.major, b.major)) return c;
  if (int c = cmp(a.minor, b.minor)) return c;
  if (int c = cmp(a.patch, b.patch)) return c;
  // A release ranks above any of its pre-releases.
  if (a.pre_release.empty() || b.pre_release.empty())
    return cmp(a.pre_release.empty() ? 1 : 0, b.pre_release.empty() ? 1 : 0);
  // The first differing pair decides. For "rc.2" against "rc.10", "rc" ties and then 2 < 10 gives
  // -1; compared as text, "10" would come first.
  for (size_t i = 0; i < a.pre_release.size() && i < b.pre_release.size(); ++i) {
    const auto& x = a.pre_release[i];
    const auto& y = b.pre_release[i];
    bool xn = all_digits(x), yn = all_digits(y);
    if (xn && yn) {
      if (int c = cmp(*numeric(x), *numeric(y))) return c;
    } else if (xn != yn) {
      return xn ? -1 : 1;  // numeric identifiers rank lower
    } else if (int c = x.compare(y)) {
      return c < 0 ? -1 : 1;
    }
  }
  // All shared identifiers are equal, so the longer list ranks higher: "alpha" is below "alpha.1".
  return cmp(a.pre_release.size(), b.pre_release.size());
}

// An unreadable version is an error, not false. Versions that differ only in build metadata
// compare as equal, so neither is newer.
std::expected<bool, std::string> is_newer(std::string_view offered, std::string_view running) {
  auto o = parse_version(offered);
  if (!o) return std::unexpected("the offered version \"" + std::string(offered) + "\" is not a version");
  auto r = parse_version(running);
  if (!r) return std::unexpected("the running version is not a version");
  return compare_versions(*o, *r) > 0;
}

std::expected<Release, std::string> parse_manifest(std::string_view json_text) {
  // The last argument turns exceptions off, so malformed text yields a discarded value for the
  // next line to catch.
  auto doc = nlohmann::json::parse(json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::unexpected("the answer is not a JSON object");
  auto text_member = [](const nlohmann::json& obj, const char* key) -> std::optional<std::string> {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  Release r;
  auto version = text_member(doc, "version");
  if (!version || !parse_version(*version)) return std::unexpected("the answer has no valid version");
  r.version = *version;
  // Absent or null notes leave the field empty; a value of another type rejects the whole
  // manifest.
  if (auto it = doc.find("notes"); it != doc.end() && !it->is_null()) {
    if (!it->is_string()) return std::unexpected("the release notes are not text");
    r.notes = it->get<std::string>();
  }
  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) return std::unexpected("the answer lists no platforms");
  auto entry = platforms->find(kPlatformKey);
  if (entry == platforms->end() || !entry->is_object())
    return std::unexpected(std::string("the release has no package for ") + kPlatformKey);
  auto url = text_member(*entry, "url");
  auto signature = text_member(*entry, "signature");
  if (!url || url->empty()) return std::unexpected("the release's package has no address");
  // Only a first look that lets plain http through; download_and_verify applies the build's rule
  // before it connects.
  if (!(url->starts_with("https://") || url->starts_with("http://")))
    return std::unexpected("the release's package address is not a web address");
  if (!signature || signature->empty()) return std::unexpected("the release's package has no signature");
  r.url = *url;
  r.signature = *signature;
  return r;
}

namespace {

// The host as QUrl normalises it: IPv4 in dotted form, IPv6 without brackets.
bool is_loopback_host(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || host == QLatin1String("::1")) return true;
  const QStringList parts = host.split(QLatin1Char('.'));
  // All of 127.x.y.z counts as this computer. A name such as "127.0.0.1.example.com" splits into
  // six parts and fails.
  if (parts.size() != 4 || parts[0] != QLatin1String("127")) return false;
  for (const QString& part : parts) {
    bool ok = false;
    const uint n = part.toUInt(&ok, 10);
    if (!ok || n > 255) return false;
  }
  return true;
}

}  // namespace

std::expected<void, std::string> check_package_address(std::string_view url, AddressRule rule) {
  // Strict mode makes a malformed address invalid where the default mode would try to repair it.
  const QUrl parsed(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
  // Cut to 200 bytes, so a very long address cannot swamp the error sentence.
  const std::string shown(url.substr(0, 200));
  if (!parsed.isValid() || parsed.host().isEmpty())
    return std::unexpected("the package address " + shown + " is not a web address");
  const QString scheme = parsed.scheme().toLower();
  if (scheme == QLatin1String("https")) return {};
  if (rule == AddressRule::https_or_loopback_http && scheme == QLatin1String("http") && is_loopback_host(parsed.host()))
    return {};
  return std::unexpected("the package address " + shown +
                         (rule == AddressRule::https ? " is refused: updates come only over https"
                                                     : " is refused: updates come only over https, or plain http "
                                                       "from this computer"));
}

}  // namespace rozeviz::updater
