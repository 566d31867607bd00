// The package's archive as the installer unpacks it. The first byte picks the input's
// form: raw bytes read as the archive itself, or a list of members (name, kind, link,
// content) written into a valid tar first, so that names and kinds are reached past the
// tar header's checksum. Whatever the archive holds, every file of the install stays
// inside the user's install folders, no link but `current` is made, and a refused
// package leaves neither `current` nor a version folder behind.
#include <archive.h>
#include <archive_entry.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "updater/install.h"

using namespace rozeviz::updater;
namespace fs = std::filesystem;

namespace {

// tmpfs where there is one: the installer syncs every file it writes.
const fs::path& sandbox() {
  static const fs::path dir = [] {
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "rozeviz-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    std::atexit([] { std::error_code ec; fs::remove_all(sandbox(), ec); });
    return fs::path(pattern);
  }();
  return dir;
}

// Takes a length-prefixed piece of the input (the length byte counts).
std::string_view take(std::string_view& in) {
  if (in.empty()) return {};
  size_t n = static_cast<unsigned char>(in[0]);
  in.remove_prefix(1);
  n = std::min(n, in.size());
  auto out = in.substr(0, n);
  in.remove_prefix(n);
  return out;
}

std::vector<std::uint8_t> members_to_tar(std::string_view in) {
  std::vector<std::uint8_t> out(1 << 20);
  size_t used = 0;
  archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  archive_write_open_memory(a, out.data(), out.size(), &used);
  constexpr unsigned kinds[] = {AE_IFREG, AE_IFDIR, AE_IFLNK, AE_IFREG /* hard link */, AE_IFIFO};
  for (int n = 0; n < 16 && !in.empty(); ++n) {
    const std::string name(take(in));
    const unsigned char pick = in.empty() ? 0 : static_cast<unsigned char>(in[0]);
    if (!in.empty()) in.remove_prefix(1);
    const std::string link(take(in));
    const std::string content(take(in));
    const unsigned kind = kinds[pick % 5];
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, kind);
    archive_entry_set_perm(e, (pick & 0x80) ? 0755 : 0644);
    if (kind == AE_IFLNK) archive_entry_set_symlink(e, link.c_str());
    if (pick % 5 == 3) archive_entry_set_hardlink(e, link.c_str());
    const bool has_data = pick % 5 == 0;
    archive_entry_set_size(e, has_data ? static_cast<la_int64_t>(content.size()) : 0);
    if (archive_write_header(a, e) == ARCHIVE_OK && has_data) archive_write_data(a, content.data(), content.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

void check_tree(const fs::path& home, bool installed) {
  const fs::path root = install_root(home);
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(home, fs::directory_options::none, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& p = it->path();
    const auto rel = p.lexically_relative(home);
    const std::string top = rel.begin()->string();
    FUZZ_CHECK(top == "rozeviz" || top == "applications");
    const auto status = fs::symlink_status(p);
    if (fs::is_symlink(status)) {
      FUZZ_CHECK(p == root / "current");
      FUZZ_CHECK(fs::read_symlink(p) == fs::path("versions/1.0.0"));
    } else {
      FUZZ_CHECK(fs::is_regular_file(status) || fs::is_directory(status));
    }
  }
  FUZZ_CHECK(fs::exists(fs::symlink_status(root / "current")) == installed);
  if (!installed) FUZZ_CHECK(fs::is_empty(root / "versions"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::vector<std::uint8_t> archive_bytes;
  if (data[0] & 1) archive_bytes = members_to_tar(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  else archive_bytes.assign(data + 1, data + size);

  const fs::path home = sandbox() / "home";
  std::error_code ec;
  fs::remove_all(home, ec);
  fs::create_directories(home, ec);
  FUZZ_CHECK(!ec);
  // The updater hands the installer a downloaded file, kept outside the home it checks.
  const fs::path file = sandbox() / "package.tar.gz";
  fs::remove(file, ec);
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(archive_bytes.data()),
                                               static_cast<std::streamsize>(archive_bytes.size()));
  auto r = install_package(home, "1.0.0", file);
  check_tree(home, r.has_value());
  if (r) FUZZ_CHECK(*r == install_root(home) / "current" / kBinaryName);
  else FUZZ_CHECK(!r.error().empty());
  return 0;
}
