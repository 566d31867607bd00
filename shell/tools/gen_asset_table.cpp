// Build-time tool: packs a page build folder into a C++ source that defines an
// AssetTableData (Brotli-compressed files behind a perfect-hash index, plus the SHA-256
// source expressions of the scripts) and the function that returns its AssetTable.
//
//   gen_asset_table [--namespace NS] [--function NAME] PAGE_DIR OUTPUT_CPP
//
// The output depends only on the folder's contents: files are walked in sorted order and
// the index search starts from a fixed seed.
#include "asset_index.h"
#include "core/asset_table.h"

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using namespace rozeviz::assets;

namespace {

struct Options {
  std::string ns = "rozeviz::assets";
  std::string function = "embedded_assets";
  fs::path page_dir;
  fs::path output;
};

struct PageFile {
  std::string path;  // "/assets/main-abc.js"
  std::string bytes;
  std::string packed;
};

// Every error reaches the user as one sentence; main() prints it and exits 1.
struct Failure {
  std::string message;
};

constexpr std::string_view kUsage =
    "usage: gen_asset_table [--namespace NS] [--function NAME] PAGE_DIR OUTPUT_CPP\n";

bool is_identifier(std::string_view s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

bool is_namespace(std::string_view s) {
  for (;;) {
    const auto sep = s.find("::");
    if (!is_identifier(s.substr(0, sep))) return false;
    if (sep == std::string_view::npos) return true;
    s.remove_prefix(sep + 2);
  }
}

Options parse_args(int argc, char** argv) {
  Options o;
  std::vector<std::string_view> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--namespace" || a == "--function") {
      if (i + 1 >= argc) throw Failure{std::string(a) + " needs a value"};
      (a == "--namespace" ? o.ns : o.function) = argv[++i];
    } else if (a.starts_with("--")) {
      throw Failure{"unknown option " + std::string(a)};
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) throw Failure{"expected a page folder and an output file"};
  if (!is_namespace(o.ns)) throw Failure{"'" + o.ns + "' is not a C++ namespace name"};
  if (!is_identifier(o.function)) throw Failure{"'" + o.function + "' is not a C++ function name"};
  o.page_dir = positional[0];
  o.output = positional[1];
  return o;
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Failure{"cannot open " + file.string()};
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw Failure{"cannot read " + file.string()};
  return bytes;
}

std::vector<PageFile> walk(const fs::path& root) {
  std::error_code ec;
  const auto status = fs::status(root, ec);
  if (ec || !fs::exists(status)) {
    throw Failure{"cannot read the page folder " + root.string() + ": " +
                  (ec ? ec.message() : std::string("it does not exist"))};
  }
  if (!fs::is_directory(status)) throw Failure{root.string() + " is not a folder"};

  std::string prefix = root.generic_string();
  if (!prefix.ends_with('/')) prefix.push_back('/');

  std::vector<PageFile> files;
  fs::recursive_directory_iterator it(root, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (it->is_directory(ec)) {
      // Not followed: a link back up the tree would never end.
      std::error_code link_ec;
      if (it->is_symlink(link_ec)) {
        throw Failure{p.string() + " is a link to a folder; the page folder must hold the files"};
      }
      continue;
    }
    if (ec) break;
    // Only plain files: a fifo would block the build, a dangling link is a broken build.
    if (!it->is_regular_file(ec) || ec) {
      throw Failure{p.string() + " in the page folder is neither a file nor a folder"};
    }
    const std::string full = p.generic_string();
    if (!full.starts_with(prefix)) throw Failure{"cannot place " + full + " under " + prefix};
    files.push_back(PageFile{"/" + full.substr(prefix.size()), read_file(p), {}});
  }
  if (ec) throw Failure{"cannot read the page folder " + root.string() + ": " + ec.message()};
  if (files.empty()) {
    throw Failure{"the page folder " + root.string() +
                  " holds no files; build the pages first (make pages)"};
  }
  std::sort(files.begin(), files.end(),
            [](const PageFile& a, const PageFile& b) { return a.path < b.path; });
  return files;
}

BrotliEncoderMode mode_for(std::string_view path) {
  const std::string_view type = content_type_for(path);
  if (type.starts_with("font/")) return BROTLI_MODE_FONT;
  if (type.starts_with("text/") || type == "application/json" || type == "image/svg+xml") {
    return BROTLI_MODE_TEXT;
  }
  return BROTLI_MODE_GENERIC;
}

// Standard window (not Brotli's large-window extension), so the stored streams stay
// valid "Content-Encoding: br" bodies as well.
std::string compress(const PageFile& f) {
  std::string out(std::max<std::size_t>(BrotliEncoderMaxCompressedSize(f.bytes.size()), 64), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, mode_for(f.path),
                             f.bytes.size(), reinterpret_cast<const std::uint8_t*>(f.bytes.data()),
                             &size, reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw Failure{"Brotli could not compress " + f.path};
  }
  out.resize(size);
  return out;
}

// "'sha256-<standard Base64 of the SHA-256 of the file as served>'"
std::string script_hash(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

// Octal escapes are always three digits, so a following digit can never join them; that
// keeps the literal unambiguous without hex-escape pitfalls.
void append_escaped(std::string& out, std::string_view bytes) {
  static constexpr char kOct[] = "01234567";
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('\\');
      out.push_back(kOct[c >> 6]);
      out.push_back(kOct[(c >> 3) & 7]);
      out.push_back(kOct[c & 7]);
    }
  }
}

std::string string_view_literal(std::string_view s) {
  std::string out = "std::string_view{\"";
  append_escaped(out, s);
  out += "\", " + std::to_string(s.size()) + "}";
  return out;
}

std::string emit(const Options& o, const std::vector<PageFile>& files, const PerfectHashIndex& index,
                 const std::string& blob, const std::vector<std::string>& hashes,
                 std::size_t raw_total) {
  std::string out;
  out.reserve(blob.size() * 3 + 4096);
  out += "// Generated by gen_asset_table from " + std::to_string(files.size()) + " page files (" +
         std::to_string(raw_total) + " bytes, " + std::to_string(blob.size()) +
         " compressed). Do not edit.\n";
  out += "#include \"core/asset_table.h\"\n\n";
  out += "namespace " + o.ns + " {\nconst ::rozeviz::assets::AssetTable& " + o.function +
         "() noexcept;\n}  // namespace " + o.ns + "\n\n";
  out += "namespace {\n\n";

  // One string literal in short pieces: compiles far faster than a brace list of numbers.
  out += "constexpr unsigned char kBlob[" + std::to_string(blob.size() + 1) + "] =\n";
  constexpr std::size_t kPiece = 96;
  if (blob.empty()) out += "    \"\"\n";
  for (std::size_t i = 0; i < blob.size(); i += kPiece) {
    out += "    \"";
    append_escaped(out, std::string_view(blob).substr(i, kPiece));
    out += "\"\n";
  }
  out += ";\n\n";

  std::vector<const PageFile*> by_slot(files.size());
  std::vector<std::size_t> offset(files.size());
  for (std::size_t i = 0, at = 0; i < files.size(); at += files[i].packed.size(), ++i) {
    by_slot[index.slot_of[i]] = &files[i];
    offset[index.slot_of[i]] = at;
  }
  out += "// Each entry sits at its slot: (d2 + f1*d1 + f2) mod n, wrapping at 2^32.\n";
  out += "constexpr ::rozeviz::assets::AssetEntry kEntries[] = {\n";
  for (std::size_t s = 0; s < by_slot.size(); ++s) {
    out += "    {" + string_view_literal(by_slot[s]->path) + ", " + std::to_string(offset[s]) +
           "u, " + std::to_string(by_slot[s]->packed.size()) + "u, " +
           std::to_string(by_slot[s]->bytes.size()) + "u},\n";
  }
  out += "};\n\n";

  out += "constexpr ::rozeviz::assets::Displacement kDisplacements[] = {\n";
  for (const Displacement& d : index.displacements) {
    out += "    {" + std::to_string(d.d1) + "u, " + std::to_string(d.d2) + "u},\n";
  }
  out += "};\n\n";

  if (!hashes.empty()) {
    out += "constexpr std::string_view kScriptHashes[] = {\n";
    for (const std::string& h : hashes) out += "    " + string_view_literal(h) + ",\n";
    out += "};\n\n";
  }

  char key[32];
  std::snprintf(key, sizeof key, "0x%016llxULL", static_cast<unsigned long long>(index.key));
  out += "constexpr ::rozeviz::assets::AssetTableData kData{\n";
  out += "    " + std::string(key) + ",\n";
  out += "    kDisplacements,\n    kEntries,\n    kBlob,\n";
  out += "    " + std::to_string(blob.size()) + "u,\n";
  out += hashes.empty() ? "    {},\n" : "    kScriptHashes,\n";
  out += "};\n\n";
  out += "constinit const ::rozeviz::assets::AssetTable kTable{kData};\n\n";
  out += "}  // namespace\n\n";
  out += "const ::rozeviz::assets::AssetTable& " + o.ns + "::" + o.function +
         "() noexcept { return kTable; }\n";
  return out;
}

// Through a temporary name, so a failed run never leaves half a table for the compiler.
void write_output(const fs::path& output, const std::string& text) {
  fs::path tmp = output;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw Failure{"cannot write " + tmp.string()};
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) throw Failure{"cannot write " + tmp.string()};
  }
  std::error_code ec;
  fs::rename(tmp, output, ec);
  if (ec) throw Failure{"cannot write " + output.string() + ": " + ec.message()};
}

int run(int argc, char** argv) {
  const Options o = parse_args(argc, argv);
  if (sodium_init() < 0) throw Failure{"libsodium could not start"};

  std::vector<PageFile> files = walk(o.page_dir);

  std::vector<std::string> paths;
  std::vector<std::string> hashes;
  std::string blob;
  std::size_t raw_total = 0;
  for (PageFile& f : files) {
    f.packed = compress(f);
    blob += f.packed;
    raw_total += f.bytes.size();
    if (blob.size() > UINT32_MAX || f.bytes.size() > UINT32_MAX) {
      throw Failure{"the pages are too large for one table (4 GiB)"};
    }
    if (content_type_for(f.path).starts_with("text/javascript")) hashes.push_back(script_hash(f.bytes));
    paths.push_back(f.path);
  }
  std::sort(hashes.begin(), hashes.end());
  hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());

  auto index = build_perfect_hash(paths);
  if (!index) throw Failure{index.error()};

  write_output(o.output, emit(o, files, *index, blob, hashes, raw_total));
  std::printf("gen_asset_table: %zu files, %zu bytes packed to %zu, %zu groups, %zu script hashes\n",
              files.size(), raw_total, blob.size(), index->displacements.size(), hashes.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const Failure& f) {
    std::cerr << "gen_asset_table: " << f.message << "\n";
    if (f.message.starts_with("expected") || f.message.starts_with("unknown option") ||
        f.message.ends_with("needs a value")) {
      std::cerr << kUsage;
    }
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "gen_asset_table: " << e.what() << "\n";
    return 1;
  }
}
