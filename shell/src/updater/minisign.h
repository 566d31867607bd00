// Minisign signatures checked with libsodium. Only the prehashed form ("ED": Ed25519
// over the BLAKE2b-512 hash of the file) is taken; the global signature binds the
// trusted comment to it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace rozeviz::updater {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  std::string algorithm;  // "ED" (prehashed) or "Ed" (legacy)
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The text of a public-key file (two lines), or its key line alone.
std::expected<MinisignPublicKey, std::string> parse_public_key_file(std::string_view text);
// The build settings' form: standard Base64 of the public-key file's text.
std::expected<MinisignPublicKey, std::string> parse_public_key_base64(std::string_view base64);
// The text of a ".minisig" file (four lines).
std::expected<MinisignSignature, std::string> parse_signature_file(std::string_view text);

// The BLAKE2b-512 hash the prehashed form signs, taken a piece at a time so that a package
// is checked while it streams to disk.
class PackageHash {
 public:
  PackageHash();
  void update(std::span<const std::uint8_t> piece);
  std::array<std::uint8_t, 64> final();

 private:
  alignas(64) std::array<std::uint8_t, 384> state_{};  // crypto_generichash_state
};

// On success, the trusted comment the signature vouches for.
std::expected<std::string, std::string> verify_minisign(const MinisignPublicKey& key,
                                                        std::string_view signature_file,
                                                        std::span<const std::uint8_t> data);
std::expected<std::string, std::string> verify_minisign_hash(const MinisignPublicKey& key,
                                                             std::string_view signature_file,
                                                             const std::array<std::uint8_t, 64>& hash);

// The trusted comment our packages are signed with: "rozeviz <version> <platform>".
std::string package_comment(std::string_view version);
// A verified signature counts for the version being installed only when its trusted
// comment names exactly that version and this platform, so that an old signed package
// cannot be offered under a newer version.
std::expected<void, std::string> check_package_comment(std::string_view trusted_comment, std::string_view version);

}  // namespace rozeviz::updater
