// The updater: signatures made by the real minisign tool, version order, the manifest,
// the package's members, the install layout and downloads from a local HTTP server.
#include <QCoreApplication>

#include <archive.h>
#include <archive_entry.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "fakes/test_time.h"
#include "updater/install.h"
#include "updater/minisign.h"
#include "updater/release.h"
#include "updater/updater.h"

#include <nlohmann/json.hpp>

namespace rozeviz::updater {
namespace {

// Reads the whole file as raw bytes; binary mode and rdbuf() keep NULs and line ends as they are.
// The name is taken relative to the minisign folder, so "../package/damaged.tar.gz" reaches the
// folder next to it. A file that cannot be opened gives an empty string rather than an error, so a
// misspelt fixture name shows up later as a failed parse or signature check.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(ROZEVIZ_TEST_FIXTURES) + "/minisign/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Qt's default encoding adds no line breaks, so a key file of several lines becomes one line, with
// its own newlines encoded inside.
std::string to_base64(const std::string& s) { return QByteArray::fromStdString(s).toBase64().toStdString(); }

// One valid signature, then one change per row, so that each refusal can be put down to the change
// named in its row. The rows compare whole sentences: rewording an error in the verifier means
// changing it here too.
TEST(Minisign, VerifiesOnlyTheSignedPackageUnderTheTrustedKey) {
  const auto good_key = parse_public_key_file(fixture("good.pub"));
  ASSERT_TRUE(good_key) << good_key.error();
  const auto other_key = parse_public_key_file(fixture("other.pub"));
  ASSERT_TRUE(other_key);
  const std::string package = fixture("package.bin");
  const std::string sig = fixture("package.minisig");

  std::string flipped_package = package;
  // Flips the lowest bit of the fourth byte. The length stays the same, so the refusal has to come
  // from the content.
  flipped_package[3] ^= 1;
  std::string flipped_comment = sig;
  // Changes the case of one letter inside the signed comment and leaves the signature lines alone.
  // The fixture has to contain this exact text: find() would otherwise return npos and the write
  // would land outside the string.
  flipped_comment[flipped_comment.find("rozeviz 0.9.4")] = 'R';

  struct Case {
    const char* what;
    // A reference into good_key or other_key. Both are declared before the array and so outlive
    // it.
    const MinisignPublicKey& key;
    std::string signature;
    std::string data;
    const char* error;  // null: verifies
  } cases[] = {
      {"good", *good_key, sig, package, nullptr},
      {"flipped package byte", *good_key, sig, flipped_package, "the signature does not match the package"},
      {"altered trusted comment", *good_key, flipped_comment, package, "the signature's trusted comment was altered"},
      {"other key", *other_key, sig, package, "the package was signed with a different key"},
      {"legacy unhashed form", *good_key, fixture("package-legacy.minisig"), package,
       "the signature is not of the prehashed kind"},
      {"not a signature", *good_key, "hello", package, "the signature is malformed"},
  };
  for (const auto& c : cases) {
    auto r = verify_minisign(c.key, c.signature, bytes(c.data));
    if (!c.error) {
      EXPECT_TRUE(r) << c.what << ": " << r.error();
    } else {
      // ASSERT rather than EXPECT, because the next line reads error(), which a successful result
      // does not have. It also ends the whole test, so later rows do not run after such a failure.
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error(), c.error) << c.what;
    }
  }
}

TEST(Minisign, TheSettingsFormIsBase64OfTheKeyFile) {
  // The setting encodes the complete .pub file, comment line included, so once decoded it has to
  // yield the same key and key id as reading the file directly.
  auto from_settings = parse_public_key_base64(to_base64(fixture("good.pub")));
  auto from_file = parse_public_key_file(fixture("good.pub"));
  ASSERT_TRUE(from_settings && from_file);
  EXPECT_EQ(from_settings->key, from_file->key);
  EXPECT_EQ(from_settings->key_id, from_file->key_id);
  EXPECT_FALSE(parse_public_key_base64("not base64!"));
  // Valid base64 around a well-shaped two-line file whose key is too short: "AAAA" decodes to 3
  // bytes, while a minisign public key takes 42 (2 for the algorithm, 8 for the key id, 32 for the
  // key).
  EXPECT_FALSE(parse_public_key_base64(to_base64("untrusted comment: x\nAAAA\n")));
}

// The rows follow semantic versioning's order. Number parts compare as numbers, so 0.10.0 is above
// 0.9.3 and beta.11 above beta.2, though as text both would sort the other way. A pre-release
// ranks below its own release but above earlier ones, a longer pre-release beats its own prefix
// (alpha.1 over alpha), and build metadata such as +build7 counts for nothing.
TEST(Version, OnlyAStrictlyNewerReleaseIsAnUpdate) {
  struct Case {
    const char* offered;
    const char* running;
    bool newer;
  } cases[] = {
      {"0.9.4", "0.9.3", true},      {"0.9.3", "0.9.3", false},         {"0.9.2", "0.9.3", false},
      {"0.10.0", "0.9.3", true},     {"1.0.0", "0.99.99", true},        {"0.9.3+build7", "0.9.3", false},
      {"0.9.4-beta.1", "0.9.3", true}, {"0.9.3-rc.1", "0.9.3", false},  {"0.9.3", "0.9.3-rc.1", true},
      {"1.0.0-alpha.1", "1.0.0-alpha", true}, {"1.0.0-alpha.beta", "1.0.0-alpha.1", true},
      {"1.0.0-beta.11", "1.0.0-beta.2", true}, {"1.0.0-rc.1", "1.0.0-beta.11", true},
      {"1.0.0-alpha", "1.0.0-alpha.1", false},
  };
  for (const auto& c : cases) {
    auto r = is_newer(c.offered, c.running);
    // is_newer can fail as well as say no. Checking the result first keeps a version that could
    // not be read from passing as "not newer".
    ASSERT_TRUE(r) << c.offered;
    EXPECT_EQ(*r, c.newer) << c.offered << " over " << c.running;
  }
  // Besides missing or extra parts, these cover leading zeros (01.2.3, and 01 as a pre-release
  // number), empty pre-release parts (a trailing "-", "a..b"), a "v" prefix, and a number of
  // twenty nines, which is beyond the 64-bit maximum of about 1.8e19 and has to be refused instead
  // of wrapping round.
  for (const char* bad : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "v1.2.3", "1.2.x", "1.2.3-a..b",
                          "99999999999999999999.0.0"})
    EXPECT_FALSE(parse_version(bad)) << bad;
}

TEST(Manifest, ReadsTheReleaseAndRefusesWhatItCannotUse) {
  // In a raw string the \n in the notes stays a backslash and an n, so it is the JSON parser that
  // turns it into the real line break expected below. The literal's own line break falls between
  // two members, where JSON allows white space.
  auto good = parse_manifest(R"({"version":"0.9.4","notes":"Faster\nfixes","pub_date":"2026-12-17T10:00:00Z",
      "platforms":{"linux-x86_64":{"url":"http://127.0.0.1:54321/p.tar.gz","signature":"sig"}}})");
  ASSERT_TRUE(good) << good.error();
  EXPECT_EQ(good->version, "0.9.4");
  EXPECT_EQ(good->notes, "Faster\nfixes");
  EXPECT_EQ(good->url, "http://127.0.0.1:54321/p.tar.gz");
  EXPECT_EQ(good->signature, "sig");

  // Some rows are wrong in two ways and so pin the order of the checks: with "latest" and empty
  // platforms the version is reported, and with notes of 5 and empty platforms the notes are.
  // Reordering the checks in the parser changes which sentence the user sees.
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {"not json", "the answer is not a JSON object"},
      {"[1]", "the answer is not a JSON object"},
      {R"({"platforms":{}})", "the answer has no valid version"},
      {R"({"version":"latest","platforms":{}})", "the answer has no valid version"},
      {R"({"version":"1.0.0","notes":5,"platforms":{}})", "the release notes are not text"},
      {R"({"version":"1.0.0"})", "the answer lists no platforms"},
      {R"({"version":"1.0.0","platforms":{"windows-x86_64":{}}})", "the release has no package for linux-x86_64"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"signature":"s"}}})", "the release's package has no address"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"file:///etc/passwd","signature":"s"}}})",
       "the release's package address is not a web address"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://x/p"}}})", "the release's package has no signature"},
  };
  for (const auto& c : cases) {
    auto r = parse_manifest(c.json);
    ASSERT_FALSE(r) << c.json;
    EXPECT_EQ(r.error(), c.error) << c.json;
  }
}

// A gzip'd tar built in memory, one member per entry.
struct Member {
  // The defaults make a bare name an empty regular file with mode 0644. The constructor is not
  // explicit, so rows of a table can write a member as a braced list such as {"fifo", AE_IFIFO}.
  Member(std::string n, unsigned t = AE_IFREG, std::string c = {}, std::string l = {}, unsigned p = 0644)
      : name(std::move(n)), type(t), content(std::move(c)), link(std::move(l)), perm(p) {}
  std::string name;
  // One of libarchive's AE_IF* values. A hard link has no value of its own: it is AE_IFREG with
  // `link` filled in.
  unsigned type;
  std::string content;
  std::string link;  // symlink target or hard-link source
  unsigned perm;
};

// Builds archives that an ordinary tar run would not readily make, such as members named
// "../evil". The compressed result has to fit the 1 MiB buffer, which is then cut to the bytes
// written.
std::vector<std::uint8_t> make_tar(const std::vector<Member>& members) {
  std::vector<std::uint8_t> out(1 << 20);
  // libarchive keeps the address of this counter and updates it as it writes, so it must outlive
  // the archive and is final once the archive is closed.
  size_t used = 0;
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  // Plain ustar headers where they suffice, with pax extensions added for entries that need them.
  archive_write_set_format_pax_restricted(a);
  archive_write_open_memory(a, out.data(), out.size(), &used);
  for (const auto& m : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.name.c_str());
    archive_entry_set_filetype(e, m.type);
    archive_entry_set_perm(e, m.perm);
    if (m.type == AE_IFLNK) archive_entry_set_symlink(e, m.link.c_str());
    if (m.type == AE_IFREG && !m.link.empty()) archive_entry_set_hardlink(e, m.link.c_str());
    // The header comes before the data and has to state its exact length. Links, folders and fifos
    // carry no data, so they state 0.
    archive_entry_set_size(e, m.type == AE_IFREG && m.link.empty() ? static_cast<la_int64_t>(m.content.size()) : 0);
    archive_write_header(a, e);
    if (!m.content.empty()) archive_write_data(a, m.content.data(), m.content.size());
    archive_entry_free(e);
  }
  // Closing writes out the last tar blocks and the end of the gzip stream, and so must come before
  // `used` is read.
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

// The smallest package the tests install: an executable "rozeviz" at the top, a desktop entry, and
// a file in a subfolder. The marker changes just the program's text, so two packages can differ in
// content while having the same layout.
std::vector<std::uint8_t> good_package(const std::string& marker = "v2") {
  return make_tar({{"rozeviz", AE_IFREG, "#!/bin/sh\necho " + marker + "\n", "", 0755},
                   {"rozeviz.desktop", AE_IFREG, "[Desktop Entry]\n"},
                   {"share/", AE_IFDIR, "", "", 0755},
                   {"share/rozeviz.png", AE_IFREG, "png"}});
}

// A folder of its own for each object, removed with everything in it when the object goes out of
// scope, including when an ASSERT leaves the test early.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    // mkdtemp replaces the six X's in place, so it needs a writable buffer of our own rather than
    // a literal.
    std::string p = (std::filesystem::temp_directory_path() / "rozeviz-updater-XXXXXX").string();
    path = ::mkdtemp(p.data());
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

// A package as the updater hands it over: a file.
std::expected<std::filesystem::path, std::string> install_bytes(const std::filesystem::path& home, std::string_view version,
                                                                const std::vector<std::uint8_t>& archive) {
  // Removed when this function returns, so the package file exists for the length of the
  // install_package call and no longer.
  TempDir dir;
  const auto file = dir.path / "package.tar.gz";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before install_package opens it.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(archive.data()),
                                               static_cast<std::streamsize>(archive.size()));
  return install_package(home, version, file);
}

// Covers the three ways out of the folder (an absolute name, a leading "..", and a ".." that first
// goes down) and the kinds of member that are not plain files or folders. The error has to name
// the member as it is written in the archive.
TEST(Package, MembersThatWouldLandOutsideOrAreNotFilesAreRefused) {
  struct Case {
    Member bad;
    const char* error;
  } cases[] = {
      {{"/etc/evil"}, "the package holds a member outside its folder: /etc/evil"},
      {{"../evil"}, "the package holds a member outside its folder: ../evil"},
      {{"share/../../evil"}, "the package holds a member outside its folder: share/../../evil"},
      {{"link", AE_IFLNK, "", "/etc/passwd"}, "the package holds a link: link"},
      {{"hard", AE_IFREG, "", "rozeviz"}, "the package holds a link: hard"},
      {{"fifo", AE_IFIFO}, "the package holds a member that is not a file: fifo"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // The bad member comes second, after a valid program, so a good start does not get a package
    // accepted.
    auto r = unpack_package(make_tar({{"rozeviz", AE_IFREG, "x", "", 0755}, c.bad}), dir.path / "x");
    ASSERT_FALSE(r) << c.bad.name;
    EXPECT_EQ(r.error(), c.error);
    EXPECT_FALSE(std::filesystem::exists(dir.path.parent_path() / "evil"));
  }
  TempDir dir;
  // Four bytes that are neither gzip nor tar.
  auto junk = std::vector<std::uint8_t>{'n', 'o', 'p', 'e'};
  EXPECT_FALSE(unpack_package(junk, dir.path));
}

// A gzip stream that ends inside a member: libarchive gives no error text for it.
TEST(Package, ADamagedArchiveIsRefusedWithASentenceAndInstallsNothing) {
  TempDir home;
  auto r = install_bytes(home.path, "0.9.4", bytes(fixture("../package/damaged.tar.gz")));
  ASSERT_FALSE(r);
  // Compares the opening words alone, so any detail that follows them may vary.
  EXPECT_TRUE(r.error().starts_with("the package is damaged")) << r.error();
  // symlink_status looks at the link itself. A plain exists() would follow it and miss a "current"
  // that points at nothing.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(install_root(home.path) / "current")));
  // is_empty throws if the folder is missing, so this also expects that the attempt got as far as
  // making "versions" and then cleaned up inside it.
  EXPECT_TRUE(std::filesystem::is_empty(install_root(home.path) / "versions"));
}

TEST(Package, MemberNamesThatStayInside) {
  // Dots matter only when they make up a whole path part: "..." and "a..b" are ordinary names, and
  // "." stays where it is.
  for (const char* name : {"rozeviz", "./rozeviz", "share/rozeviz.png", "a/./b", "...", "a..b/c"})
    EXPECT_TRUE(safe_member_name(name)) << name;
  // The depth counts at each step: "a/../../x" goes down one and up two, and "./../x" is already
  // outside because "." adds no depth. "a/.." is refused too, although it leads back to the folder
  // itself, as is the empty name.
  for (const char* name : {"", "/etc/passwd", "..", "../x", "a/..", "a/../../x", "./../x", "a/b/../../.."})
    EXPECT_FALSE(safe_member_name(name)) << name;
}

// The version started in this one's place inherits none of its descriptors (its debugging
// port and single-instance socket above all), only the standard three.
TEST(Install, TheNextVersionInheritsOnlyTheStandardDescriptors) {
  // pipe() creates both ends without the close-on-exec flag, so finding it set below is the work
  // of the call under test.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Compared with its earlier value instead of with 0, since whoever started the tests may have
  // set flags on stderr.
  const int stderr_flags = ::fcntl(2, F_GETFD);
  close_on_exec_beyond_stdio();
  EXPECT_TRUE(::fcntl(fds[0], F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(::fcntl(fds[1], F_GETFD) & FD_CLOEXEC);
  EXPECT_EQ(::fcntl(2, F_GETFD), stderr_flags);
  ::close(fds[0]);
  ::close(fds[1]);
}

// One home goes through a first install, three failed updates, a successful one and the pruning.
// Each step relies on the state left by the one before, so the order of the blocks matters.
TEST(Install, SwitchesCurrentAtomicallyAndAFailureLeavesTheRunningVersion) {
  TempDir home;
  auto first = install_bytes(home.path, "0.9.4", good_package("v1"));
  ASSERT_TRUE(first) << first.error();
  const auto root = install_root(home.path);
  // The returned path goes through "current", not through the version's folder, so it still names
  // the program after a later switch.
  EXPECT_EQ(*first, root / "current" / "rozeviz");
  // read_symlink gives the link's text as stored, which shows that the target is relative to the
  // install root.
  EXPECT_EQ(std::filesystem::read_symlink(root / "current"), std::filesystem::path("versions/0.9.4"));
  EXPECT_TRUE(std::filesystem::exists(root / "versions/0.9.4/share/rozeviz.png"));
  // Unpacking has to keep the execute bit from the archive's 0755, or the installed program could
  // not be started.
  EXPECT_EQ(std::filesystem::status(root / "versions/0.9.4/rozeviz").permissions() & std::filesystem::perms::owner_exec,
            std::filesystem::perms::owner_exec);
  std::ifstream entry(home.path / "applications/rozeviz.desktop");
  // The extra parentheses keep this from being parsed as the declaration of a function.
  std::string text((std::istreambuf_iterator<char>(entry)), {});
  // The packaged entry holds nothing but its "[Desktop Entry]" heading, so the Exec line has to be
  // added by the install. It names "current" and so need not change with the version, and the
  // quotes keep a path with spaces in one piece.
  EXPECT_NE(text.find("Exec=\"" + (root / "current/rozeviz").string() + "\"\n"), std::string::npos) << text;

  // A damaged package and a package without the program change nothing.
  auto bad = install_bytes(home.path, "0.9.5", make_tar({{"../x", AE_IFREG, "x"}}));
  ASSERT_FALSE(bad);
  // A well-formed archive with harmless names, refused because it has no "rozeviz" in it.
  auto no_binary = install_bytes(home.path, "0.9.5", make_tar({{"readme", AE_IFREG, "x"}}));
  ASSERT_FALSE(no_binary);
  EXPECT_EQ(no_binary.error(), "the package holds no program");
  EXPECT_EQ(std::filesystem::read_symlink(root / "current"), std::filesystem::path("versions/0.9.4"));
  std::vector<std::string> left;
  // Lists whatever is in the folder instead of looking for known names, so a leftover under any
  // name makes the comparison fail.
  for (const auto& e : std::filesystem::directory_iterator(root / "versions")) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"0.9.4"}) << "no staging folder is left behind";

  // A desktop entry that cannot be written fails the install before anything switches,
  // so the same version installs once the folder is writable again.
  std::filesystem::remove_all(home.path / "applications");
  // A plain file where the folder should be makes writing the entry fail for every user, while
  // removed write permission would not stop root.
  std::ofstream(home.path / "applications") << "not a folder";
  auto no_entry = install_bytes(home.path, "0.9.5", good_package("v2"));
  ASSERT_FALSE(no_entry);
  EXPECT_NE(no_entry.error().find("applications"), std::string::npos) << no_entry.error();
  EXPECT_EQ(std::filesystem::read_symlink(root / "current"), std::filesystem::path("versions/0.9.4"));
  // Had the unpacked folder stayed behind, a version that was never switched to would look
  // installed.
  EXPECT_FALSE(std::filesystem::exists(root / "versions/0.9.5"));
  std::filesystem::remove(home.path / "applications");

  // The next version switches over; the old one stays until the new one prunes it.
  ASSERT_TRUE(install_bytes(home.path, "0.9.5", good_package("v2")));
  EXPECT_TRUE(std::filesystem::exists(root / "versions/0.9.4/rozeviz"));
  // A program running from the folder "current" points to is mapped to the path through the link,
  // while one started elsewhere, such as from a build folder, keeps its own path.
  EXPECT_EQ(launch_path(home.path, root / "versions/0.9.5/rozeviz"), root / "current/rozeviz");
  EXPECT_EQ(launch_path(home.path, "/work/build/rozeviz"), std::filesystem::path("/work/build/rozeviz"));
  prune_other_versions(home.path, root / "versions/0.9.4/rozeviz");  // not current: prunes nothing
  EXPECT_TRUE(std::filesystem::exists(root / "versions/0.9.4"));
  // Left by an update that ended mid-download, and by the web engine of earlier versions.
  std::filesystem::create_directories(root / ".download-x1Y2z3");
  std::ofstream(root / ".download-x1Y2z3/package.tar.gz") << "part";
  std::filesystem::create_directories(root / "QtWebEngine/rozeviz");
  std::ofstream(root / "QtWebEngine/rozeviz/user_prefs.json") << "{}";
  // This time the running program is the current one, so the other versions and the stray folders
  // in the root may go.
  prune_other_versions(home.path, root / "current/rozeviz");
  EXPECT_FALSE(std::filesystem::exists(root / "versions/0.9.4"));
  std::vector<std::string> kept;
  for (const auto& e : std::filesystem::directory_iterator(root)) kept.push_back(e.path().filename());
  // Directory iteration has no set order, so the names are sorted before they are compared.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"current", "versions"}));
  EXPECT_TRUE(std::filesystem::exists(root / "versions/0.9.5/rozeviz"));
}

// A piece of a canned reply that writes nothing and holds the connection a while.
const std::string kStall = std::string("\0stall", 6);
// Pieces that send until the client hangs up (bounded, so a broken client cannot keep the
// test alive): 64 KiB blocks as fast as they go, or one byte every 50 ms.
const std::string kEndless = std::string("\0endless", 8);
// The explicit length, here NUL plus seven letters, is needed because these markers begin with a
// NUL: built from the bare literal, each would end at once and they would all be equal. The NUL
// also keeps them from matching real HTTP text.
const std::string kTrickle = std::string("\0trickle", 8);
// Holds the next piece until the updater has reported progress for the pieces before it,
// so two pieces reach it as two reads however busy the machine (a pause alone may not).
const std::string kAfterProgress = std::string("\0after-progress", 15);
// Raised by run_update's progress step and read on the server's thread, hence atomic. It is not
// reset between runs, so the server watches for a change from an earlier reading rather than for a
// set value.
std::atomic<int> g_progress_events{0};

// A one-connection-at-a-time HTTP server on loopback that answers every request with
// the next canned reply, written in pieces with pauses so the client sees chunks.
class CannedServer {
 public:
  // The port is left at 0, so the kernel picks a free one and test runs do not collide. Listening
  // starts here, before the thread does, so a client can connect as soon as the constructor
  // returns, even if accept has not been called yet.
  explicit CannedServer(std::vector<std::vector<std::string>> replies) : replies_(std::move(replies)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 4);
    // Asks which port the kernel chose; url() needs it.
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, because serve() uses the listening socket at once.
    thread_ = std::thread([this] { serve(); });
  }
  // Shutting the listening socket down wakes a thread waiting in accept(), which then returns. A
  // thread in the middle of a reply finishes it first, so the join can wait out a stall.
  ~CannedServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // The first line of each request, in order of arrival. It is added before the reply is sent, so
  // a client that has its answer finds its request here.
  std::vector<std::string> requests;

 private:
  // Uses one reply per connection, in order, and returns after the last; later connections get no
  // answer. A test therefore has to list as many replies as it expects requests.
  void serve() {
    for (const auto& reply : replies_) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      std::string req;
      // Reads up to the blank line that ends the headers, which may take several reads. A client
      // that closes early or a read error ends the loop with what has come so far.
      while (req.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        req.append(buf, static_cast<size_t>(n));
      }
      requests.push_back(req.substr(0, req.find("\r\n")));
      int progress_before = g_progress_events.load();
      for (const auto& piece : reply) {
        if (piece == kAfterProgress) {
          // The wait has a limit, so an updater that reports nothing makes the test fail instead
          // of hanging it.
          const auto until = std::chrono::steady_clock::now() + rozeviz::testing::deadline();
          while (g_progress_events.load() == progress_before && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          continue;
        }
        if (piece == kStall) {
          // Well beyond the 300 ms stall timeout set by the tests that expect a timeout, so the
          // updater gives up first.
          std::this_thread::sleep_for(std::chrono::milliseconds(1500));
          continue;
        }
        if (piece == kEndless || piece == kTrickle) {
          const bool fast = piece == kEndless;
          const std::string block(fast ? 64 * 1024 : 1, 'x');
          for (int i = 0; i < (fast ? 16 * 1024 : 2400); ++i) {  // 1 GiB, or two minutes
            // MSG_NOSIGNAL turns a write to a closed connection into an error return. Without it
            // SIGPIPE would end the whole test process as soon as the updater hangs up, which is
            // what these tests expect it to do.
            if (::send(c, block.data(), block.size(), MSG_NOSIGNAL) <= 0) break;
            if (!fast) std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
          continue;
        }
        // Read before the send, not after: the updater may report progress for this piece at once,
        // and a later reading would already include it, leaving a following kAfterProgress to wait
        // for its full limit.
        progress_before = g_progress_events.load();
        (void)!::send(c, piece.data(), piece.size(), MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
      }
      ::close(c);
    }
  }
  std::vector<std::vector<std::string>> replies_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// Gives the one application object Qt allows per process, creating it if no other test has. Qt
// keeps references to argc and argv, so they are static and last as long as the object, which is
// left alive until the process ends.
QCoreApplication& qt_app() {
  static int argc = 1;
  static char name[] = "rozeviz_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  return *QCoreApplication::instance();
}

// A complete HTTP reply, headers and JSON body in one piece. The length is counted from the body
// as dumped, after escaping, so it matches the bytes sent.
std::string manifest_for(const std::string& version, const std::string& url, const std::string& sig) {
  nlohmann::json m = {{"version", version},
                      {"notes", "n"},
                      {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", sig}}}}}};
  std::string body = m.dump();
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

struct UpdateRun {
  // True after an install, false when there was nothing newer, otherwise the sentence shown to the
  // user.
  std::expected<bool, std::string> result = false;
  std::vector<std::string> events;
  int installs = 0;
  int restarts = 0;
  // A copy of the package's content taken during the install step, since the downloaded file is
  // gone by the time a test looks.
  std::vector<std::uint8_t> installed;
};

// With `real_home`, the package is installed there for real; else only recorded (and the
// download's folder made in a scratch home).
UpdateRun run_update(const std::expected<UpdaterConfig, std::string>& config,
                     const std::filesystem::path* real_home = nullptr) {
  // Qt's event loops need an application object, so it has to exist before the update starts.
  qt_app();
  TempDir scratch;
  const std::filesystem::path home = real_home ? *real_home : scratch.path;
  UpdateRun out;
  // The four steps are matched by position: report progress, make the download folder, install,
  // restart. They capture local variables by reference, so they must not be called after this
  // function returns.
  InstallSteps steps{
      [&](const std::string& json) {
        out.events.push_back(json);
        ++g_progress_events;
      },
      [&] { return make_download_folder(home); },
      [&](const Release& release, const std::filesystem::path& pkg) -> std::expected<void, std::string> {
        ++out.installs;
        std::ifstream in(pkg, std::ios::binary);
        out.installed.assign(std::istreambuf_iterator<char>(in), {});
        if (real_home) {
          if (auto r = install_package(home, release.version, pkg); !r) return std::unexpected(r.error());
        }
        return {};
      },
      [&] { ++out.restarts; }};
  out.result = run_install_update(config, steps);
  // The download's folder goes whatever happened.
  std::error_code ec;
  // With an error code the iterator does not throw when the install root was never made: the loop
  // simply has nothing to visit.
  for (const auto& e : std::filesystem::directory_iterator(install_root(home), ec))
    EXPECT_FALSE(e.path().filename().string().starts_with(".download-")) << e.path();
  return out;
}

// The {{current_version}} in the address goes in as it stands for the updater to fill in. The
// request line checked in the progress test shows the result: current=0.9.3.
UpdaterConfig config_for(const CannedServer& server, const std::string& current = "0.9.3") {
  UpdaterConfig config{server.url("/functions/v1/app-update?format=desktop&current={{current_version}}"),
                       to_base64(fixture("good.pub")), current};
  config.package_addresses = AddressRule::https_or_loopback_http;  // the test servers are on loopback
  return config;
}

TEST(InstallUpdate, ProgressWithAndWithoutContentLengthThenInstallAndRestart) {
  const std::string package = fixture("package.bin");
  const std::string half1 = package.substr(0, 10), half2 = package.substr(10);
  // Without a Content-Length the end of the body is marked by the closed connection, and the total
  // can only be reported as null.
  for (bool with_length : {true, false}) {
    std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    if (with_length) head += "Content-Length: " + std::to_string(package.size()) + "\r\n";
    head += "\r\n";
    // Declared outside the block so that both servers are shut down and joined before the result
    // is checked.
    UpdateRun r;
    {
      // The package server comes first because the manifest has to carry its port.
      CannedServer pkg({{head, half1, kAfterProgress, half2}});
      CannedServer man({{manifest_for("0.9.4", pkg.url("/p.tar.gz"), fixture("package.minisig"))}});
      r = run_update(config_for(man));
      EXPECT_EQ(man.requests, std::vector<std::string>{"GET /functions/v1/app-update?format=desktop&current=0.9.3 HTTP/1.1"});
    }
    ASSERT_TRUE(r.result) << r.result.error();
    EXPECT_TRUE(*r.result);
    EXPECT_EQ(r.installs, 1);
    EXPECT_EQ(r.restarts, 1);
    EXPECT_EQ(r.installed, bytes(package));
    ASSERT_GE(r.events.size(), 2u) << "the body came in two pieces";
    const std::string total = with_length ? std::to_string(package.size()) : "null";
    // The first event follows the first piece of 10 bytes. The second piece is held back until
    // that report, so the two cannot merge into one event.
    EXPECT_EQ(r.events.front(), "{\"downloaded\":10,\"total\":" + total + "}");
    EXPECT_EQ(r.events.back(), "{\"downloaded\":" + std::to_string(package.size()) + ",\"total\":" + total + "}");
  }
}

TEST(InstallUpdate, RefusalsAndTheirSentences) {
  const std::string package = fixture("package.bin");
  const std::string ok_head =
      "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + std::to_string(package.size()) + "\r\n\r\n";
  {
    // Status 204 means there is no release to offer, which is an ordinary "no" and not an error.
    CannedServer man({{"HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n"}});
    auto r = run_update(config_for(man));
    ASSERT_TRUE(r.result);
    EXPECT_FALSE(*r.result);
  }
  {  // the same version is not offered
    // Neither the address nor the signature would work if used, so a plain false shows that the
    // version was compared before either mattered.
    CannedServer man({{manifest_for("0.9.3", "http://127.0.0.1:1/p", "s")}});
    auto r = run_update(config_for(man));
    ASSERT_TRUE(r.result);
    EXPECT_FALSE(*r.result);
  }
  {  // a bad answer
    CannedServer man({{"HTTP/1.1 500 Oops\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"}});
    auto r = run_update(config_for(man));
    ASSERT_FALSE(r.result);
    EXPECT_EQ(r.result.error(), "Could not check for updates: the update server answered with status 500");
  }
  {  // a tampered package: nothing installed, no restart
    std::string tampered = package;
    // The length is unchanged, so the download itself completes and the signature check is what
    // fails.
    tampered[0] ^= 1;
    CannedServer pkg({{ok_head, tampered}});
    CannedServer man({{manifest_for("0.9.4", pkg.url("/p"), fixture("package.minisig"))}});
    auto r = run_update(config_for(man));
    ASSERT_FALSE(r.result);
    EXPECT_EQ(r.result.error(), "Could not install the update: the signature does not match the package");
    EXPECT_EQ(r.installs, 0);
    EXPECT_EQ(r.restarts, 0);
  }
  {  // the package's address answers 404
    CannedServer pkg({{"HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 3\r\n\r\nno\n"}});
    CannedServer man({{manifest_for("0.9.4", pkg.url("/p"), fixture("package.minisig"))}});
    auto r = run_update(config_for(man));
    ASSERT_FALSE(r.result);
    EXPECT_EQ(r.result.error(), "Could not install the update: Download request failed with status: 404");
    // The body of the 404 is not counted as downloaded package bytes.
    EXPECT_TRUE(r.events.empty());
  }
  {  // a server that stops sending mid-package: an error, not a wait without end
    CannedServer pkg({{ok_head, package.substr(0, 10), kStall, package.substr(10)}});
    CannedServer man({{manifest_for("0.9.4", pkg.url("/p"), fixture("package.minisig"))}});
    UpdaterConfig config = config_for(man);
    // Far shorter than the server's 1500 ms pause. The sentence below gives whole seconds, so 300
    // ms reads as 1 s and not as 0.
    config.stall_timeout_ms = 300;
    auto r = run_update(config);
    ASSERT_FALSE(r.result);
    EXPECT_EQ(r.result.error(), "Could not install the update: the update server sent nothing for 1 s");
    EXPECT_EQ(r.installs, 0);
  }
  {  // the same from the update check
    // Here the silence comes before even the status line, so the timeout has to run from the
    // request and not just between parts of a body.
    CannedServer man({{kStall, "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n"}});
    UpdaterConfig config = config_for(man);
    config.stall_timeout_ms = 300;
    auto r = run_update(config);
    ASSERT_FALSE(r.result);
    EXPECT_EQ(r.result.error(), "Could not check for updates: the update server sent nothing for 1 s");
  }
  {  // the updater cannot be had: its text alone
    // The configuration itself holds an error. It is passed on without the "Could not ..." opening
    // that failures of the later steps get.
    auto r = run_update(std::unexpected(std::string("no updater")));
    ASSERT_FALSE(r.result);
    EXPECT_EQ(r.result.error(), "no updater");
  }
}

// The signature binds the package to one version: an old signed package offered under a
// newer version is refused after the download, before anything is unpacked.
TEST(InstallUpdate, AnOldSignedPackageUnderANewerVersionIsRefused) {
  const std::string package = fixture("package.bin");  // signed as "rozeviz 0.9.4 linux-x86_64"
  const std::string head =
      "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + std::to_string(package.size()) + "\r\n\r\n";
  TempDir home;
  const auto root = install_root(home.path);
  // An installed 0.9.3 made by hand, with the same relative link an install creates, so there is
  // something to leave untouched.
  std::filesystem::create_directories(root / "versions/0.9.3");
  std::filesystem::create_directory_symlink("versions/0.9.3", root / "current");
  CannedServer pkg({{head, package}});
  // The signature is genuine for these bytes, so the mismatch between 99.0.1 and the 0.9.4 in the
  // signed comment is the one reason to refuse.
  CannedServer man({{manifest_for("99.0.1", pkg.url("/p"), fixture("package.minisig"))}});
  auto r = run_update(config_for(man), &home.path);
  ASSERT_FALSE(r.result);
  EXPECT_EQ(r.result.error(),
            "Could not install the update: the package is signed as \"rozeviz 0.9.4 linux-x86_64\", not as version "
            "99.0.1 for linux-x86_64");
  EXPECT_EQ(r.installs, 0);
  EXPECT_EQ(r.restarts, 0);
  EXPECT_EQ(std::filesystem::read_symlink(root / "current"), std::filesystem::path("versions/0.9.3"));
  EXPECT_FALSE(std::filesystem::exists(root / "versions/99.0.1"));
  EXPECT_FALSE(std::filesystem::exists(home.path / "applications"));
}

TEST(Minisign, ThePackageCommentNamesExactlyTheVersionAndThisPlatform) {
  EXPECT_EQ(package_comment("1.2.3"), "rozeviz 1.2.3 linux-x86_64");
  EXPECT_TRUE(check_package_comment("rozeviz 0.9.4 linux-x86_64", "0.9.4"));
  // The comment has to match as a whole: a missing platform, a trailing space, or 0.9.40, which
  // merely begins with 0.9.4, is enough for refusal. "timestamp:1 file:x" is in the style minisign
  // writes when no comment is given.
  for (const char* comment : {"rozeviz 0.9.4", "rozeviz 0.9.4 linux-aarch64", "rozeviz 0.9.4 linux-x86_64 ",
                              "rozeviz 0.9.40 linux-x86_64", "rozeviz 0.9.4-rc.1 linux-x86_64", "timestamp:1 file:x",
                              ""}) {
    auto r = check_package_comment(comment, "0.9.4");
    ASSERT_FALSE(r) << comment;
    EXPECT_EQ(r.error(), std::string("the package is signed as \"") + comment + "\", not as version 0.9.4 for linux-x86_64");
  }
}

TEST(InstallUpdate, PackageAddressesFollowTheBuildsRule) {
  struct Case {
    const char* url;
    // Whether the address is accepted under the https rule and under the rule that also admits
    // plain http from loopback.
    bool release, development;
  } cases[] = {
      {"https://api.rozeviz.app/functions/v1/app-update?package=1.0.0", true, true},
      {"http://127.0.0.1:54321/p", false, true},
      {"http://127.8.0.1/p", false, true},
      {"http://localhost:8080/p", false, true},
      {"http://[::1]:8/p", false, true},
      {"http://evil.example/p", false, false},
      {"http://127.0.0.1.evil.example/p", false, false},
      {"http://127.0.0.1@evil.example/p", false, false},
      {"http://10.0.0.1/p", false, false},
      {"ftp://127.0.0.1/p", false, false},
      {"https:///p", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_package_address(c.url, AddressRule::https).has_value(), c.release) << c.url;
    EXPECT_EQ(check_package_address(c.url, AddressRule::https_or_loopback_http).has_value(), c.development) << c.url;
  }
  EXPECT_EQ(check_package_address("http://127.0.0.1:9/p", AddressRule::https).error(),
            "the package address http://127.0.0.1:9/p is refused: updates come only over https");

  // A release build refuses a plain-http package before asking for it; a development build
  // refuses a redirect away from this computer before following it.
  {
    CannedServer pkg({});
    CannedServer man({{manifest_for("0.9.4", pkg.url("/p"), fixture("package.minisig"))}});
    UpdaterConfig config = config_for(man);
    config.package_addresses = AddressRule::https;
    auto r = run_update(config);
    ASSERT_FALSE(r.result);
    EXPECT_EQ(r.result.error(), "Could not install the update: the package address " + pkg.url("/p") +
                                    " is refused: updates come only over https");
    EXPECT_TRUE(pkg.requests.empty());
  }
  {
    // The first address is on loopback and passes the rule, so the refusal has to come from
    // checking the redirect's target, which is the address named in the error.
    CannedServer pkg({{"HTTP/1.1 302 Found\r\nLocation: http://evil.example/p\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"}});
    CannedServer man({{manifest_for("0.9.4", pkg.url("/p"), fixture("package.minisig"))}});
    auto r = run_update(config_for(man));
    ASSERT_FALSE(r.result);
    EXPECT_EQ(r.result.error(),
              "Could not install the update: the package address http://evil.example/p is refused: updates come only "
              "over https, or plain http from this computer");
    EXPECT_EQ(r.installs, 0);
  }
}

// Neither the description nor the package can take more memory or time than the build
// allows, whatever the server announces or sends.
TEST(InstallUpdate, DownloadsAreBoundedInSizeAndTime) {
  const std::string sig = fixture("package.minisig");
  // Gives a fixed text when the update succeeded, so the comparison fails with something readable
  // and error() is not read from a result that has none.
  auto failure = [](const UpdateRun& r) { return r.result ? std::string("(no failure)") : r.result.error(); };
  {  // a description announced larger than a description can be
    // 100000 is above 64 KiB (65536). No body follows, just a pause, so the refusal rests on the
    // announced length alone.
    CannedServer man({{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n", kStall}});
    auto r = run_update(config_for(man));
    EXPECT_EQ(failure(r), "Could not check for updates: the update server announced an answer of 100000 bytes, more "
                          "than the 64 KiB a release's description may be");
  }
  {  // a description that never ends
    // With no length announced, the limit can be applied only by counting the bytes as they
    // arrive, which has its own sentence.
    CannedServer man({{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", kEndless}});
    auto r = run_update(config_for(man));
    EXPECT_EQ(failure(r), "Could not check for updates: the update server's answer is longer than the 64 KiB a "
                          "release's description may be");
  }
  {  // a package announced at a terabyte: refused before its body is read
    // A trillion does not fit in 32 bits, so the announced length has to be read into a wider type
    // for the sentence to show it in full.
    CannedServer pkg({{"HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\nConnection: close\r\n\r\n", kEndless}});
    CannedServer man({{manifest_for("0.9.4", pkg.url("/p"), sig)}});
    auto r = run_update(config_for(man));
    EXPECT_EQ(failure(r), "Could not install the update: the update server announced a package of 1000000000000 "
                          "bytes, more than the 256 MiB an update may be");
    EXPECT_TRUE(r.events.empty());
  }
  {  // a package without a length that never ends: cut at the bound
    CannedServer pkg({{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", kEndless}});
    CannedServer man({{manifest_for("0.9.4", pkg.url("/p"), sig)}});
    UpdaterConfig config = config_for(man);
    // 4 MiB is 4194304 bytes. Lowering the bound keeps the test quick, and the server would go on
    // to 1 GiB if nobody stopped it.
    config.max_package_bytes = 4u << 20;
    auto r = run_update(config);
    EXPECT_EQ(failure(r), "Could not install the update: the package is larger than the 4 MiB an update may be");
    EXPECT_EQ(r.installs, 0);
    ASSERT_FALSE(r.events.empty());
    // Progress must not report more than the bound, even for the read that crosses it.
    EXPECT_LE(nlohmann::json::parse(r.events.back())["downloaded"].get<std::uint64_t>(), 4u << 20);
  }
  {  // a byte at a time, never stalling, past the whole download's deadline
    CannedServer pkg({{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", kTrickle}});
    CannedServer man({{manifest_for("0.9.4", pkg.url("/p"), sig)}});
    UpdaterConfig config = config_for(man);
    // A byte every 50 ms never comes near a 60 s stall timeout, so the 1.5 s deadline for the
    // whole download is what ends it. The sentence shows that as 2 s.
    config.stall_timeout_ms = 60'000;
    config.deadline_ms = 1'500;
    auto r = run_update(config);
    EXPECT_EQ(failure(r), "Could not install the update: the download did not finish within 2 s");
    EXPECT_EQ(r.installs, 0);
  }
}

}  // namespace
}  // namespace rozeviz::updater
