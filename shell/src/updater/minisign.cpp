/*
 * Checks that a package was signed with a given key, and for a given version and platform. Key and
 * signature texts are split into lines, decoded from Base64 and cut into fields of fixed length.
 * PackageHash takes the package in pieces, then verify_minisign_hash tests the finished hash
 * against the signature and the trusted comment against the global signature. It returns that
 * comment without judging it, so a caller must still pass it to check_package_comment before
 * relying on the version.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include "updater/release.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace rozeviz::updater {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

std::expected<std::vector<std::uint8_t>, std::string> from_base64(std::string_view text) {
  // Four characters carry three bytes, and the extra 3 makes up for the rounding down: 56
  // characters give room for 45 bytes, of which a key line uses 42.
  std::vector<std::uint8_t> out(text.size() * 3 / 4 + 3);
  size_t len = 0;
  // With no characters to ignore and no end pointer, the whole text has to be Base64; a space or
  // line break inside it is an error.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::unexpected("not Base64");
  out.resize(len);
  return out;
}

// Splits on "\n", dropping a trailing "\r" from each line and a final empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into the caller's text, which must outlive them. "a\r\nb\n" gives "a" and "b".
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

bool ensure_sodium() { return sodium_init() >= 0; }

}  // namespace

std::expected<MinisignPublicKey, std::string> parse_public_key_file(std::string_view text) {
  auto lines = lines_of(text);
  if (lines.empty()) return std::unexpected("the public key is empty");
  // A single line is taken as the key itself. With two or more, the key is the second and the
  // first must be the comment.
  std::string_view key_line = lines.size() >= 2 ? lines[1] : lines[0];
  if (lines.size() >= 2 && !lines[0].starts_with(kUntrusted))
    return std::unexpected("the public key has no comment line");
  auto bytes = from_base64(key_line);
  // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key, which gives the offsets
  // 2 and 10 below.
  if (!bytes || bytes->size() != 42) return std::unexpected("the public key line is malformed");
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::unexpected("the public key is not an Ed25519 key");
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
  std::memcpy(key.key.data(), bytes->data() + 10, 32);
  return key;
}

std::expected<MinisignPublicKey, std::string> parse_public_key_base64(std::string_view base64) {
  auto text = from_base64(base64);
  if (!text) return std::unexpected("the public key setting is not Base64");
  return parse_public_key_file(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
}

std::expected<MinisignSignature, std::string> parse_signature_file(std::string_view text) {
  auto lines = lines_of(text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return std::unexpected("the signature is malformed");
  auto sig = from_base64(lines[1]);
  // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature.
  if (!sig || sig->size() != 74) return std::unexpected("the signature line is malformed");
  auto global = from_base64(lines[3]);
  if (!global || global->size() != 64) return std::unexpected("the global signature is malformed");
  MinisignSignature out;
  out.algorithm = std::string{static_cast<char>((*sig)[0]), static_cast<char>((*sig)[1])};
  std::memcpy(out.key_id.data(), sig->data() + 2, 8);
  std::memcpy(out.signature.data(), sig->data() + 10, 64);
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::memcpy(out.global_signature.data(), global->data(), 64);
  return out;
}

// The header keeps the hash state as raw bytes, so the build stops here if libsodium's type
// outgrows that buffer or needs stricter alignment.
static_assert(sizeof(crypto_generichash_state) <= 384 && alignof(crypto_generichash_state) <= 64);

PackageHash::PackageHash() {
  if (sodium_init() < 0) std::abort();  // libsodium starts on any CPU it was built for
  // No key is given, as the signed hash is plain BLAKE2b. The output length set here must equal
  // the 64 bytes that final asks for.
  crypto_generichash_init(reinterpret_cast<crypto_generichash_state*>(state_.data()), nullptr, 0,
                          crypto_generichash_BYTES_MAX);
}

void PackageHash::update(std::span<const std::uint8_t> piece) {
  crypto_generichash_update(reinterpret_cast<crypto_generichash_state*>(state_.data()), piece.data(), piece.size());
}

// To be called once, after the last update: libsodium's state is spent afterwards, so each package
// needs an object of its own.
std::array<std::uint8_t, 64> PackageHash::final() {
  std::array<std::uint8_t, 64> hash{};
  crypto_generichash_final(reinterpret_cast<crypto_generichash_state*>(state_.data()), hash.data(), hash.size());
  return hash;
}

std::expected<std::string, std::string> verify_minisign_hash(const MinisignPublicKey& key,
                                                             std::string_view signature_file,
                                                             const std::array<std::uint8_t, 64>& hash) {
  if (!ensure_sodium()) return std::unexpected("the crypto library could not start");
  auto sig = parse_signature_file(signature_file);
  if (!sig) return std::unexpected(sig.error());
  // The legacy form signs the whole file unhashed; our packages are always prehashed.
  if (sig->algorithm != "ED") return std::unexpected("the signature is not of the prehashed kind");
  // The key id is only a label that allows a clearer message; the proof is the signature check
  // that follows.
  if (sig->key_id != key.key_id) return std::unexpected("the package was signed with a different key");
  if (crypto_sign_verify_detached(sig->signature.data(), hash.data(), hash.size(), key.key.data()) != 0)
    return std::unexpected("the signature does not match the package");

  // The global signature covers the 64 signature bytes followed by the comment without its prefix,
  // so a comment of 20 bytes makes 84. A comment taken from another signature therefore fails.
  std::vector<std::uint8_t> global(sig->signature.begin(), sig->signature.end());
  global.insert(global.end(), sig->trusted_comment.begin(), sig->trusted_comment.end());
  if (crypto_sign_verify_detached(sig->global_signature.data(), global.data(), global.size(),
                                  key.key.data()) != 0)
    return std::unexpected("the signature's trusted comment was altered");
  return sig->trusted_comment;
}

std::expected<std::string, std::string> verify_minisign(const MinisignPublicKey& key,
                                                        std::string_view signature_file,
                                                        std::span<const std::uint8_t> data) {
  if (!ensure_sodium()) return std::unexpected("the crypto library could not start");
  PackageHash hash;
  hash.update(data);
  return verify_minisign_hash(key, signature_file, hash.final());
}

std::string package_comment(std::string_view version) {
  return "rozeviz " + std::string(version) + " " + kPlatformKey;
}

std::expected<void, std::string> check_package_comment(std::string_view trusted_comment, std::string_view version) {
  // The match is exact: for 1.2.0, a comment that names 1.2.0-beta or ends in a space is refused.
  if (trusted_comment == package_comment(version)) return {};
  // The comment is signed text but arbitrary: shown cut short and only if printable.
  std::string shown;
  for (char c : trusted_comment.substr(0, 80)) shown += (c >= 0x20 && c < 0x7f) ? c : '?';
  return std::unexpected("the package is signed as \"" + shown + "\", not as version " + std::string(version) +
                         " for " + kPlatformKey);
}

}  // namespace rozeviz::updater
