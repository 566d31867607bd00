// The page-file table, run against tables generated at build time from tests/fixtures.
#include "asset_index.h"
#include "core/asset_table.h"

#include <brotli/encode.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace rozeviz::assets::fixtures {
// The definitions come from source generated at build time, so the namespace and function names
// here must match those given to the generator.
const AssetTable& pages() noexcept;           // tests/fixtures/pages
const AssetTable& pages_no_index() noexcept;  // tests/fixtures/pages_no_index
}  // namespace rozeviz::assets::fixtures

namespace rozeviz::assets {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string, not
// an error.
std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fixture folder as the table should hold it: "/relative/path" -> bytes.
const std::map<std::string, std::string>& fixture_files() {
  // Built on first use and kept for the whole run, so the reference handed out stays valid across
  // tests.
  static const auto files = [] {
    std::map<std::string, std::string> out;
    const fs::path root = ROZEVIZ_FIXTURE_PAGES_DIR;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      // The generic form uses forward slashes on every platform, and the added leading slash gives
      // the form of the table's keys: assets/main-1a2b.js under the root becomes
      // "/assets/main-1a2b.js".
      if (e.is_regular_file()) out["/" + e.path().lexically_relative(root).generic_string()] = read_bytes(e.path());
    }
    return out;
  }();
  return files;
}

std::string as_string(const std::vector<std::uint8_t>& v) { return {v.begin(), v.end()}; }

std::string brotli(std::string_view text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
  // Goes in as the buffer's capacity and comes back as the compressed length, which the resize
  // below then applies.
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

TEST(AssetTable, EveryFixtureFileIsFoundAndRoundTrips) {
  const AssetTable& table = fixtures::pages();
  const auto& files = fixture_files();
  // A wrong or nearly empty fixture folder stops here; otherwise the loop below could pass having
  // checked next to nothing.
  ASSERT_GE(files.size(), 15u);
  ASSERT_EQ(table.entries().size(), files.size());
  // 19 files, five to a group: several groups, so the displacements really are used.
  EXPECT_EQ(table.data().displacements.size(), (files.size() + 4) / 5);

  for (const auto& [path, bytes] : files) {
    SCOPED_TRACE(path);
    const AssetEntry* e = table.find(path);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->path, path);
    EXPECT_EQ(e->size, bytes.size());
    // The result must point into the table's own entries, not at a copy.
    EXPECT_TRUE(e >= table.entries().data() && e < table.entries().data() + table.entries().size());
    EXPECT_FALSE(table.compressed(*e).empty());
    const auto got = table.get(path);
    ASSERT_TRUE(got.has_value());
    // Compared with the file on disk, so this covers compression at build time and decompression
    // here.
    EXPECT_EQ(as_string(*got), bytes);
  }
}

// A perfect hash sends any string to some slot, so find must compare the stored path before
// answering. Each key is altered slightly to prove that it does.
TEST(AssetTable, NearMissesAreNotFound) {
  const AssetTable& table = fixtures::pages();
  std::set<std::string> keys;
  for (const auto& e : table.entries()) keys.emplace(e.path);

  for (const std::string& key : keys) {
    std::string upper = key;
    // The parameter is unsigned char because toupper is undefined for negative values other than
    // EOF.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    std::string last_changed = key;
    // Flips the lowest bit, keeping the length and changing only the last character: "s" (0x73)
    // becomes "r" (0x72).
    last_changed.back() ^= 1;
    std::string middle_changed = key;
    // Flips the case of a letter, or turns another character into a different byte.
    middle_changed[key.size() / 2] ^= 0x20;
    // Adding '\0' as a char really lengthens the string, so the lookup sees a key with a NUL at
    // its end.
    const std::vector<std::string> misses = {
        key.substr(0, key.size() - 1), key + "x", key + '\0', "/" + key, key.substr(1),
        upper, last_changed, middle_changed, key + "/", ""};
    for (const std::string& miss : misses) {
      // An altered key may happen to be another real one, which would rightly be found.
      if (keys.contains(miss)) continue;
      SCOPED_TRACE("near " + key + ": " + miss);
      EXPECT_EQ(table.find(miss), nullptr);
      EXPECT_FALSE(table.get(miss).has_value());
    }
  }
}

// Both views point at string literals, so they stay valid for the whole run.
struct Resolution {
  std::string_view request;
  std::string_view served;  // the table key expected to answer
};

// A path can match as it stands, with ".html" added or with "/index.html" added; if nothing
// matches, the main page answers. A row expecting "/index.html" may therefore stand for a miss.
// For "/widget%2F" there is no slash to trim before decoding, so it becomes "/widget/" and matches
// nothing.
TEST(ResolveRequest, PathsResolveLikeThePagesExpect) {
  const Resolution cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index", "/index.html"},
      {"/widget", "/widget.html"},
      {"/widget/", "/widget.html"},
      {"widget", "/widget.html"},
      {"/widget.html", "/widget.html"},
      {"/callprompt", "/callprompt.html"},
      {"/settings", "/settings/index.html"},
      {"/settings/", "/settings/index.html"},
      {"/settings/index", "/settings/index.html"},
      {"/assets/main-1a2b.js", "/assets/main-1a2b.js"},
      {"/fonts/inter-7a8b.woff2", "/fonts/inter-7a8b.woff2"},
      // No assets.html nor assets/index.html: the main shell answers.
      {"/assets/", "/index.html"},
      {"/assets", "/index.html"},
      // A hashed script from an older build: the main shell, never a failure.
      {"/assets/main-0ld0.js", "/index.html"},
      // Percent-decoding.
      {"/widget%2Ehtml", "/widget.html"},
      {"/widget%2ehtml", "/widget.html"},
      {"/%77idget", "/widget.html"},
      {"/assets/space%20name.txt", "/assets/space name.txt"},
      {"/assets/space name.txt", "/assets/space name.txt"},
      {"/assets/50%25off.txt", "/assets/50%off.txt"},
      {"/assets/50%off.txt", "/assets/50%off.txt"},  // "%of" is no escape: kept as typed
      {"/widget%", "/index.html"},
      {"/widget%2", "/index.html"},
      {"/widget.html%00", "/index.html"},  // a NUL matches nothing
      // Only one trailing slash is dropped, and before decoding.
      {"/widget//", "/index.html"},
      {"//", "/index.html"},
      {"/widget%2F", "/index.html"},
  };
  const AssetTable& table = fixtures::pages();
  for (const auto& c : cases) {
    SCOPED_TRACE("request \"" + std::string(c.request) + "\"");
    const auto served = resolve_request(table, c.request);
    ASSERT_TRUE(served.has_value()) << served.error();
    EXPECT_EQ(served->path, c.served);
    // at() throws for a path that is not on disk, so a mistyped row fails instead of passing
    // unnoticed.
    EXPECT_EQ(as_string(served->body), fixture_files().at(std::string(c.served)));
    EXPECT_EQ(served->content_type, content_type_for(c.served));
  }
}

// This table has no main page to fall back on, so misses that the other table would hide come out
// as errors. The message shows the path after trimming, decoding and loss of its leading slash:
// "/widget%2Fx" is reported as "widget/x", and "//" leaves nothing to name.
TEST(ResolveRequest, WithoutIndexHtmlMissesFail) {
  using namespace std::string_literals;
  const AssetTable& table = fixtures::pages_no_index();
  struct Case {
    std::string request;
    std::string served;  // empty when an error is expected
    // A std::string, so that the row with the s suffix keeps its NUL; a plain literal would end
    // before it.
    std::string error;
  };
  const Case cases[] = {
      {"/widget", "/widget.html", ""},
      {"/help/", "/help/index.html", ""},
      {"/assets/app-77aa.js", "/assets/app-77aa.js", ""},
      {"/nope", "", "asset not found: nope"},
      {"/assets/app-0000.js", "", "asset not found: assets/app-0000.js"},
      {"/", "", "asset not found: index.html"},
      {"", "", "asset not found: index.html"},
      {"//", "", "asset not found: "},
      {"/widget%2Fx", "", "asset not found: widget/x"},
      {"/widget%00", "", "asset not found: widget\0"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("request \"" + c.request + "\"");
    const auto served = resolve_request(table, c.request);
    // An empty error text marks a row that must be served.
    if (c.error.empty()) {
      ASSERT_TRUE(served.has_value()) << served.error();
      EXPECT_EQ(served->path, c.served);
    } else {
      ASSERT_FALSE(served.has_value()) << "served " << served->path;
      EXPECT_EQ(served.error(), c.error);
    }
  }
}

// A one-entry table needs no displacement search: every path lands in slot 0.
struct OneEntryTable {
  // data refers to the other members, so they are declared before it and are ready when it is
  // initialised. A copy of this struct would still refer to the original's storage, so build it in
  // place and keep it alive as long as the table using it.
  std::string blob;
  std::array<Displacement, 1> displacements{{{0, 0}}};
  std::array<AssetEntry, 1> entries;
  AssetTableData data;

  // offset and length pick the compressed bytes out of the blob; size is the length after
  // decompression, with 0 meaning that none is recorded.
  OneEntryTable(std::string bytes, std::uint32_t offset, std::uint32_t length, std::uint32_t size)
      : blob(std::move(bytes)),
        entries{{{"/index.html", offset, length, size}}},
        data{42, displacements, entries, reinterpret_cast<const unsigned char*>(blob.data()),
             blob.size(), {}} {}
};

// Damage must be told apart from absence: find still returns the entry, as the path is intact,
// while get gives nothing and resolve_request names the damaged file instead of reporting it as
// not found.
TEST(AssetTable, DamagedStreamsGiveNothingNotACrash) {
  const std::string text = "<!doctype html><title>ok</title>" + std::string(500, 'x');
  const std::string good = brotli(text);
  const auto len = [](const std::string& s) { return static_cast<std::uint32_t>(s.size()); };
  const auto size = len(text);
  struct Case {
    const char* what;
    std::string blob;
    std::uint32_t offset, length, size;
  };
  // The first six rows record no size, so the failure has to come from the byte range or the
  // stream itself. The last three keep a good stream and get only the recorded size wrong, by one
  // either way or hugely. In the "trailing bytes" row the range takes in four bytes after the
  // stream's end, which must be refused too.
  const Case damaged[] = {
      {"garbage", "\x1b\xff\x00\x42 not brotli at all", 0, 21, 0},
      {"truncated", good.substr(0, good.size() - 2), 0, len(good) - 2, 0},
      {"trailing bytes", good + "junk", 0, len(good) + 4, 0},
      {"length past the blob", good, 0, len(good) + 100, 0},
      {"offset past the blob", good, len(good) + 1, 1, 0},
      {"empty", good, 0, 0, 0},
      {"recorded size too small", good, 0, len(good), size - 1},
      {"recorded size too large", good, 0, len(good), size + 1},
      {"recorded size absurd", good, 0, len(good), UINT32_MAX},
  };

  // The same construction with an intact stream works, with or without its recorded size,
  // so the failures below are the damage.
  for (const std::uint32_t recorded : {0u, size}) {
    OneEntryTable t(good, 0, len(good), recorded);
    const AssetTable table(t.data);
    ASSERT_NE(table.find("/index.html"), nullptr);
    const auto served = resolve_request(table, "/");
    ASSERT_TRUE(served.has_value()) << served.error();
    EXPECT_EQ(as_string(served->body), text);
  }
  for (const auto& c : damaged) {
    SCOPED_TRACE(c.what);
    // Declared before the table, because the table's data points into this object's blob.
    OneEntryTable t(c.blob, c.offset, c.length, c.size);
    const AssetTable table(t.data);
    EXPECT_NE(table.find("/index.html"), nullptr);
    EXPECT_FALSE(table.get("/index.html").has_value());
    const auto served = resolve_request(table, "/");
    ASSERT_FALSE(served.has_value());
    EXPECT_THAT(served.error(), HasSubstr("/index.html is damaged"));
  }
}

// With no groups, taking the hash modulo the group count would divide by zero, so the lookup has
// to stop before that step.
TEST(AssetTable, EmptyTableFindsNothing) {
  const AssetTableData empty{0, {}, {}, nullptr, 0, {}};
  const AssetTable table(empty);
  EXPECT_EQ(table.find("/index.html"), nullptr);
  EXPECT_FALSE(table.get("/index.html").has_value());
  const auto served = resolve_request(table, "/");
  ASSERT_FALSE(served.has_value());
  EXPECT_EQ(served.error(), "asset not found: index.html");
}

TEST(AssetTable, ScriptHashesCoverEachScriptSorted) {
  const auto hashes = fixtures::pages().script_hashes();
  std::size_t scripts = 0;
  // Each comparison adds 0 or 1. A source map ending in ".js.map" is not counted as a script.
  for (const auto& [path, bytes] : fixture_files()) scripts += path.ends_with(".js");
  EXPECT_EQ(hashes.size(), scripts);
  EXPECT_TRUE(std::is_sorted(hashes.begin(), hashes.end()));
  for (std::string_view h : hashes) {
    EXPECT_TRUE(h.starts_with("'sha256-") && h.ends_with("='")) << h;
    // The opening quote and "sha256-" make 8 characters, a 32-byte digest is 44 in Base64, and the
    // closing quote is 1, so 53 in all.
    EXPECT_EQ(h.size(), 8u + 44u + 1u) << h;
  }
  // openssl dgst -sha256 -binary tests/fixtures/pages/assets/main-1a2b.js | base64
  EXPECT_THAT(std::vector<std::string_view>(hashes.begin(), hashes.end()),
              ::testing::Contains("'sha256-sLiXMkFmhh9OD8NVeTrW38q4E0O228D2aSd+dAa2rsY='"));
}

// The type follows the last dot of the last path segment, whatever the case. "/archive.tar.gz" is
// judged by "gz", "/html" has no extension, and the dot in "/page.html/extra" belongs to a folder.
TEST(ContentType, ByExtension) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/INDEX.HTML", "text/html; charset=utf-8"},
      {"/assets/main.js", "text/javascript; charset=utf-8"},
      {"/assets/main.css", "text/css; charset=utf-8"},
      {"/manifest.json", "application/json"},
      {"/assets/main.js.map", "application/json"},
      {"/logo.svg", "image/svg+xml"},
      {"/a.png", "image/png"},
      {"/a.jpg", "image/jpeg"},
      {"/a.webp", "image/webp"},
      {"/favicon.ico", "image/x-icon"},
      {"/f.woff", "font/woff"},
      {"/f.woff2", "font/woff2"},
      {"/f.ttf", "font/ttf"},
      {"/robots.txt", "text/plain; charset=utf-8"},
      {"/m.wasm", "application/wasm"},
      {"/README", "application/octet-stream"},
      {"/archive.tar.gz", "application/octet-stream"},
      {"/html", "application/octet-stream"},
      {"/page.html/extra", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(PerfectHashIndex, EveryPathGetsItsOwnSlot) {
  // The sizes 4, 5 and 6 lie on both sides of the five-to-a-group limit; the large ones give the
  // displacement search real work.
  for (const std::size_t n : {1u, 2u, 4u, 5u, 6u, 17u, 100u, 1000u, 4000u}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    std::vector<std::string> paths;
    // Multiples of one constant are all different, so no path repeats; the builder would refuse a
    // repeated one.
    for (std::size_t i = 0; i < n; ++i) paths.push_back("/assets/chunk-" + std::to_string(i * 7919) + ".js");
    const auto index = build_perfect_hash(paths);
    ASSERT_TRUE(index.has_value()) << index.error();
    ASSERT_EQ(index->displacements.size(), asset_group_count(n));
    std::vector<bool> used(n, false);
    for (std::size_t i = 0; i < n; ++i) {
      // Works the slot out again from the hash: g picks the group, the group's displacement shifts
      // f1 and f2, and the result is taken modulo n. It must agree with slot_of, which tells where
      // the builder put each path.
      const PathHash h = hash_path(index->key, paths[i]);
      const std::uint32_t slot =
          asset_slot(h, index->displacements[h.g % index->displacements.size()], static_cast<std::uint32_t>(n));
      ASSERT_EQ(slot, index->slot_of[i]) << paths[i];
      // n paths in n slots with none shared also means that no slot is left empty.
      ASSERT_FALSE(used[slot]) << paths[i] << " shares slot " << slot;
      used[slot] = true;
    }
    // Same input, same table.
    const auto again = build_perfect_hash(paths);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->key, index->key);
    EXPECT_EQ(again->slot_of, index->slot_of);
  }
}

// Equal paths hash alike under every key, so no displacement could ever separate them. The builder
// has to notice the repeat instead of searching on.
TEST(PerfectHashIndex, RefusesNoPathsAndRepeatedPaths) {
  const auto none = build_perfect_hash(std::vector<std::string>{});
  ASSERT_FALSE(none.has_value());
  EXPECT_THAT(none.error(), HasSubstr("no paths"));
  const auto twice = build_perfect_hash(std::vector<std::string>{"/a.js", "/b.js", "/a.js"});
  ASSERT_FALSE(twice.has_value());
  EXPECT_THAT(twice.error(), HasSubstr("/a.js is listed twice"));
}

// A table works only if it was built with the same hash that the lookup uses; otherwise entries
// sit in slots where the lookup does not look. Fixed values catch a change that a round trip
// within one build would not.
TEST(PathHash, IsSipHash128UnderTheTableKey) {
  // Computed with a separate SipHash-2-4-128 implementation (checked against the reference
  // test vectors): key = the 8 little-endian bytes of the table key then 8 zero bytes;
  // g, f1, f2 = the digest's first three little-endian 32-bit words.
  struct Case {
    std::uint64_t key;
    std::string_view path;
    std::uint32_t g, f1, f2;
  };
  const Case cases[] = {
      {0x0123456789abcdefULL, "/index.html", 0x43f3dba3, 0x18eefab6, 0xf67c8b9f},
      {0, "", 0x47d74950, 0x7de0a380, 0x47ab0242},
      {0xfedcba9876543210ULL, "/assets/vendor-9f8e.js", 0x1d8c2732, 0x6f300eb2, 0x9ace18e4},
  };
  for (const auto& c : cases) {
    const PathHash h = hash_path(c.key, c.path);
    EXPECT_EQ(h.g, c.g) << c.path;
    EXPECT_EQ(h.f1, c.f1) << c.path;
    EXPECT_EQ(h.f2, c.f2) << c.path;
  }
  // The slot arithmetic wraps at 2^32 before the mod.
  const PathHash h{0, 0xffffffffu, 5};
  // 0xffffffff times 2 wraps to 0xfffffffe, and adding 1 and 5 wraps again to 4. In 64-bit
  // arithmetic the sum would be 8589934596, which is 5 modulo 7, so this case tells the two apart.
  EXPECT_EQ(asset_slot(h, Displacement{2, 1}, 7), (1u + 0xfffffffeu + 5u) % 7);  // 4 % 7
}

// --- the generator, run as the build runs it ---

struct GenRun {
  // The exit code, or -1 if the generator could not be started or did not exit normally.
  int status;
  std::string output;
};

// The shell splits args, so callers put their own quotes around paths. Standard error is joined to
// the output, which lets the tests search for messages there.
GenRun run_generator(const std::string& args) {
  const std::string cmd = std::string("'") + ROZEVIZ_GEN_ASSET_TABLE + "' " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return {-1, "popen failed"};
  std::string out;
  std::array<char, 512> buf;
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  // pclose returns a wait status, not an exit code, and WEXITSTATUS has a meaning only when
  // WIFEXITED is true.
  const int rc = pclose(p);
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, out};
}

// Gives each test a new temporary folder and removes it with its contents afterwards.
class GenerateAssetTable : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and dir_ can
    // be set only after the call.
    std::string tmpl = (fs::path(::testing::TempDir()) / "gen_asset_table_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string in_dir(std::string_view name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(GenerateAssetTable, RefusesBadFoldersWithASentence) {
  fs::create_directory(dir_ / "empty");
  // Only files count: a tree made up of folders alone must be refused like an empty one.
  fs::create_directories(dir_ / "only_folders" / "assets");
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // generator runs.
  std::ofstream(dir_ / "plain_file") << "x";
  const std::pair<std::string, std::string> cases[] = {
      {in_dir("missing"), "cannot read the page folder"},
      {in_dir("empty"), "holds no files; build the pages first (make pages)"},
      {in_dir("only_folders"), "holds no files"},
      {in_dir("plain_file"), "is not a folder"},
  };
  for (const auto& [folder, message] : cases) {
    SCOPED_TRACE(folder);
    const GenRun r = run_generator("'" + folder + "' '" + in_dir("out.cpp") + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.output, HasSubstr(message));
    // A refused run must leave no output behind that a later build step could take for a finished
    // table.
    EXPECT_FALSE(fs::exists(dir_ / "out.cpp"));
  }
}

TEST_F(GenerateAssetTable, RefusesBadArguments) {
  const std::string pages = std::string("'") + ROZEVIZ_FIXTURE_PAGES_DIR + "'";
  // The inner quotes keep the shell from interpreting the parentheses in 'f()'. In 'a::1b' the
  // second part starts with a digit, which no C++ name may do.
  const std::pair<std::string, std::string> cases[] = {
      {"", "usage: gen_asset_table"},
      {pages, "usage: gen_asset_table"},
      {"--namespace 'a::1b' " + pages + " out.cpp", "not a C++ namespace name"},
      {"--function 'f()' " + pages + " out.cpp", "not a C++ function name"},
      {"--function", "--function needs a value"},
      {"--verbose " + pages + " out.cpp", "unknown option --verbose"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(args);
    const GenRun r = run_generator(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.output, HasSubstr(message));
  }
}

TEST_F(GenerateAssetTable, SameFolderGivesTheSameSource) {
  const std::string pages = std::string("'") + ROZEVIZ_FIXTURE_PAGES_DIR + "'";
  // Trailing slash on the folder must not change the keys.
  const GenRun a = run_generator("--namespace demo::tables --function site " + pages + " '" + in_dir("a.cpp") + "'");
  // Drops the closing quote, then adds a slash and the quote again, so '/x' becomes '/x/'.
  const GenRun b = run_generator("--namespace demo::tables --function site " + pages.substr(0, pages.size() - 1) +
                              "/' '" + in_dir("b.cpp") + "'");
  ASSERT_EQ(a.status, 0) << a.output;
  ASSERT_EQ(b.status, 0) << b.output;
  const std::string text = read_bytes(dir_ / "a.cpp");
  // The two runs differ in output name and in the spelling of the folder, so neither may show up
  // in the generated text.
  EXPECT_EQ(text, read_bytes(dir_ / "b.cpp"));
  EXPECT_THAT(text, HasSubstr("demo::tables::site() noexcept"));
  EXPECT_THAT(text, HasSubstr("\"/assets/main-1a2b.js\""));
  // No temporary file may remain beside the finished output.
  EXPECT_FALSE(fs::exists(dir_ / "a.cpp.tmp"));
}

}  // namespace
}  // namespace rozeviz::assets
