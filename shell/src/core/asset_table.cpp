// Lookup, decompression and request-path resolution over a generated page-file table.
// The table itself (embedded_assets()) lives in the generated source, so this file links
// on its own against any table, including the test fixtures.
#include "core/asset_table.h"

#include <brotli/decode.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <memory>

namespace rozeviz::assets {

namespace {

std::uint32_t load_le32(const unsigned char* p) noexcept {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// No page file comes near this; it only stops a damaged stream from growing without end.
constexpr std::size_t kMaxDecodedSize = std::size_t{512} << 20;

// expected_size > 0 is the recorded length: the output is allocated once, and a stream
// that decodes to any other length counts as damaged.
std::optional<std::vector<std::uint8_t>> decompress(std::span<const std::byte> in,
                                                    std::uint32_t expected_size) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state || expected_size > kMaxDecodedSize) return std::nullopt;

  std::vector<std::uint8_t> out(expected_size > 0
                                    ? expected_size
                                    : std::clamp<std::size_t>(in.size() * 4, 256, kMaxDecodedSize));
  std::size_t produced = 0;
  std::size_t avail_in = in.size();
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(in.data());
  for (;;) {
    std::size_t avail_out = out.size() - produced;
    std::uint8_t* next_out = out.data() + produced;
    const BrotliDecoderResult r =
        BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    produced = static_cast<std::size_t>(next_out - out.data());
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the entry's bounds are wrong.
        if (avail_in != 0) return std::nullopt;
        if (expected_size > 0 && produced != expected_size) return std::nullopt;
        out.resize(produced);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        if (expected_size > 0 || out.size() >= kMaxDecodedSize) return std::nullopt;
        out.resize(std::min(out.size() * 2, kMaxDecodedSize));
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated: all input given already
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

bool ends_with_icase(std::string_view s, std::string_view suffix) noexcept {
  if (s.size() < suffix.size()) return false;
  s.remove_prefix(s.size() - suffix.size());
  return std::equal(s.begin(), s.end(), suffix.begin(), [](char a, char b) {
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    return a == b;
  });
}

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A malformed escape stays as typed: the path then simply does not match a file.
std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size()) {
      const int hi = hex_value(in[i + 1]);
      const int lo = hex_value(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(in[i]);
  }
  return out;
}

}  // namespace

PathHash hash_path(std::uint64_t key, std::string_view path) noexcept {
  std::array<unsigned char, crypto_shorthash_siphashx24_KEYBYTES> k{};
  for (std::size_t i = 0; i < 8; ++i) k[i] = static_cast<unsigned char>(key >> (8 * i));
  std::array<unsigned char, crypto_shorthash_siphashx24_BYTES> out;
  static constexpr unsigned char kEmpty = 0;
  const auto* in = path.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(path.data());
  crypto_shorthash_siphashx24(out.data(), in, path.size(), k.data());
  return PathHash{load_le32(out.data()), load_le32(out.data() + 4), load_le32(out.data() + 8)};
}

const AssetEntry* AssetTable::find(std::string_view path) const noexcept {
  const auto n = data_.entries.size();
  const auto groups = data_.displacements.size();
  if (n == 0 || groups == 0) return nullptr;
  const PathHash h = hash_path(data_.key, path);
  const Displacement d = data_.displacements[h.g % groups];
  const AssetEntry& e = data_.entries[asset_slot(h, d, static_cast<std::uint32_t>(n))];
  return e.path == path ? &e : nullptr;
}

std::span<const std::byte> AssetTable::compressed(const AssetEntry& entry) const noexcept {
  if (data_.blob == nullptr || entry.offset > data_.blob_size ||
      entry.length > data_.blob_size - entry.offset) {
    return {};
  }
  return {reinterpret_cast<const std::byte*>(data_.blob) + entry.offset, entry.length};
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view path) const {
  const AssetEntry* e = find(path);
  if (e == nullptr) return std::nullopt;
  const auto bytes = compressed(*e);
  if (bytes.empty()) return std::nullopt;  // a Brotli stream is never empty
  return decompress(bytes, e->size);
}

std::string_view content_type_for(std::string_view path) noexcept {
  struct Kind {
    std::string_view suffix;
    std::string_view type;
  };
  static constexpr Kind kKinds[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".map", "application/json"},
      {".wasm", "application/wasm"},
  };
  for (const Kind& k : kKinds) {
    if (ends_with_icase(path, k.suffix)) return k.type;
  }
  return "application/octet-stream";
}

std::expected<ServedAsset, std::string> resolve_request(const AssetTable& table,
                                                        std::string_view request_path) {
  // 1. One trailing slash only: "/widget/" is the widget page, "/widget//" is not.
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = percent_decode(request_path);

  // 2. The pages' router links to "/" for the main shell.
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }

  // 3. The file, the page without its extension, the folder's index, and then the main
  // shell, which also answers for hashed script names from an older build.
  std::string key;
  key.reserve(path.size() + 16);
  const AssetEntry* found = nullptr;
  for (std::string_view suffix : {std::string_view{}, std::string_view{".html"},
                                  std::string_view{"/index.html"}}) {
    key.assign("/").append(path).append(suffix);
    if ((found = table.find(key)) != nullptr) break;
  }
  if (found == nullptr) found = table.find("/index.html");
  if (found == nullptr) return std::unexpected("asset not found: " + path);

  // 4. In full: the pages are small and the scheme handler wants one buffer.
  auto body = decompress(table.compressed(*found), found->size);
  if (!body) {
    return std::unexpected("asset " + std::string(found->path) +
                           " is damaged in this build and cannot be decompressed");
  }
  return ServedAsset{std::string(found->path), std::move(*body), content_type_for(found->path)};
}

}  // namespace rozeviz::assets
