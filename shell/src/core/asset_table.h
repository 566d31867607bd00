// The page files compiled into the executable: Brotli-compressed bytes behind a
// perfect-hash index (SipHash keyed, one displacement pair per group), plus the
// SHA-256 source expressions of the script files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rozeviz::assets {

struct AssetEntry {
  std::string_view path;  // "/index.html", "/assets/main-abc.js"
  std::uint32_t offset;   // into the blob
  std::uint32_t length;   // compressed length
  // Decompressed length, 0 when not recorded. Lets get() allocate once; growing the
  // output as Brotli asks costs several times the decoding itself.
  std::uint32_t size = 0;
};

struct Displacement {
  std::uint32_t d1;
  std::uint32_t d2;
};

// What the generator emits. Entries are stored at their perfect-hash slot.
struct AssetTableData {
  std::uint64_t key;
  std::span<const Displacement> displacements;
  std::span<const AssetEntry> entries;
  const unsigned char* blob;
  std::size_t blob_size;
  std::span<const std::string_view> script_hashes;  // "'sha256-…'", sorted
};

// The three 32-bit words the index is built from: the first three little-endian words of
// the 128-bit SipHash-2-4 digest (libsodium crypto_shorthash_siphashx24) of the path, keyed
// by the table key's 8 little-endian bytes followed by 8 zero bytes. The fourth word is
// left unused.
struct PathHash {
  std::uint32_t g;   // picks the group, g mod group count
  std::uint32_t f1;  // multiplied by the group's d1
  std::uint32_t f2;  // added as is
};

PathHash hash_path(std::uint64_t key, std::string_view path) noexcept;

// Five paths per group on average: small enough that the generator finds displacements
// quickly, large enough to keep the displacement table at a fifth of the entries.
constexpr std::size_t asset_group_count(std::size_t entry_count) noexcept {
  return (entry_count + 4) / 5;
}

// slot = (d2 + f1*d1 + f2) mod n. The sum and product wrap at 2^32 before the mod (plain
// uint32_t arithmetic), so the generator and the lookup agree bit for bit. n must be > 0.
constexpr std::uint32_t asset_slot(const PathHash& h, Displacement d, std::uint32_t n) noexcept {
  const std::uint32_t mixed = d.d2 + h.f1 * d.d1 + h.f2;
  return mixed % n;
}

class AssetTable {
 public:
  explicit constexpr AssetTable(const AssetTableData& data) : data_(data) {}

  // One hash, one comparison, no allocation.
  const AssetEntry* find(std::string_view path) const noexcept;
  std::span<const std::byte> compressed(const AssetEntry& entry) const noexcept;
  // The file's bytes, decompressed in full; none when the path is not in the table.
  std::optional<std::vector<std::uint8_t>> get(std::string_view path) const;
  std::span<const AssetEntry> entries() const noexcept { return data_.entries; }
  std::span<const std::string_view> script_hashes() const noexcept { return data_.script_hashes; }
  const AssetTableData& data() const noexcept { return data_; }

 private:
  const AssetTableData& data_;
};

struct ServedAsset {
  std::string path;                // the table key that answered
  std::vector<std::uint8_t> body;  // decompressed
  std::string_view content_type;   // "text/html; charset=utf-8", ...
};

// The request-path resolution the pages rely on: drop one trailing "/", percent-decode,
// empty means index.html, then the path, path + ".html", path + "/index.html", "index.html".
// Fails with "asset not found: " + path.
std::expected<ServedAsset, std::string> resolve_request(const AssetTable& table,
                                                        std::string_view request_path);

std::string_view content_type_for(std::string_view path) noexcept;

// The table generated from the page build.
const AssetTable& embedded_assets() noexcept;

}  // namespace rozeviz::assets
