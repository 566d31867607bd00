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

std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key,
                                                 std::string_view signature_file,
                                                 std::span<const std::uint8_t> data);

}  // namespace rozeviz::updater
