/*
 * Installs a package under the user's data folder and switches the launch path over to it. An
 * archive and an unpacked folder take the same way: install_staged has a private folder filled,
 * checks the program, writes the desktop entry, renames the folder to its version and last of all
 * replaces the current link. Until that last rename the link still names the old version, so an
 * earlier failure leaves it as it was. The other functions work out paths, remove versions no
 * longer used and mark descriptors so that the next program does not inherit them.
 */
#include "updater/install.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>
#include <algorithm>
#include <fstream>
#include <memory>

#include "platform/linux/desktop_entry.h"
#include "updater/release.h"

namespace rozeviz::updater {
namespace {

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// libarchive leaves its error text unset for some failures (a warning on a damaged member).
std::string archive_failure(const char* what, archive* a) {
  const char* why = archive_error_string(a);
  return std::string(what) + (why && *why ? std::string(": ") + why : std::string());
}


std::expected<void, std::string> write_file(const fs::path& path, const void* data, size_t size, mode_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(errno_text("cannot create a file of the package"));
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::unexpected(errno_text("cannot write a file of the package"));
    }
    // A write may take fewer bytes than asked: with 100 left and n at 60, p moves on by 60 and the
    // loop goes round again for the other 40.
    p += n;
    size -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) return std::unexpected(errno_text("cannot write a file of the package"));
  return {};
}

std::expected<void, std::string> write_desktop_entry(const fs::path& data_home, const fs::path& root) {
  const fs::path dir = data_home / "applications";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected("cannot create " + dir.string() + ": " + ec.message());
  const std::string text = desktop_entry_text(root);
  const fs::path tmp = dir / (std::string(kDesktopFileName) + ".new");
  // A file left by an install that was cut short would make the O_EXCL open in write_file fail, so
  // it goes first. Removing a name that does not exist is no error.
  fs::remove(tmp, ec);
  if (auto r = write_file(tmp, text.data(), text.size(), 0644); !r) return r;
  // The rename replaces an existing entry in one step, so a desktop reading it finds the old text
  // or the new, not half of one. The temporary file sits in the same folder because a rename
  // cannot cross file systems.
  fs::rename(tmp, dir / kDesktopFileName, ec);
  if (ec) return std::unexpected("cannot write the desktop entry: " + ec.message());
  return {};
}

// Each member is written as it is read, so memory stays flat whatever the package holds.
std::expected<void, std::string> unpack_opened(archive* a, const fs::path& target) {
  archive_entry* entry = nullptr;
  int rc;
  while ((rc = archive_read_next_header(a, &entry)) == ARCHIVE_OK) {
    const char* raw = archive_entry_pathname(entry);
    std::string name = raw ? raw : "";
    if (!safe_member_name(name)) return std::unexpected("the package holds a member outside its folder: " + name);
    // A link could lead a later member out of the target: a link "a" to /tmp followed by a file
    // "a/b" would write /tmp/b, although both names pass the check above.
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry))
      return std::unexpected("the package holds a link: " + name);
    const fs::path out = target / fs::path(name).lexically_normal();
    const auto type = archive_entry_filetype(entry);
    std::error_code ec;
    if (type == AE_IFDIR) {
      fs::create_directories(out, ec);
      if (ec) return std::unexpected("cannot create a folder of the package: " + ec.message());
      continue;
    }
    if (type != AE_IFREG) return std::unexpected("the package holds a member that is not a file: " + name);
    // An archive need not list a folder before the files in it, so the parents are made here as
    // well.
    fs::create_directories(out.parent_path(), ec);
    if (ec) return std::unexpected("cannot create a folder of the package: " + ec.message());
    // Only the owner's execute bit is taken from the archive: 0700 becomes 0755 and 0640 becomes
    // 0644. Set-user-ID and group or world write bits are not carried over.
    const mode_t mode = (archive_entry_perm(entry) & 0100) ? 0755 : 0644;
    // O_EXCL also makes a second member of the same name fail instead of overwriting the first.
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return std::unexpected(errno_text("cannot create a file of the package"));
    // Closes the descriptor on each early return below. The last step of the loop takes the
    // descriptor out again, so that the result of its close can be checked.
    struct Closer {
      int fd;
      ~Closer() {
        if (fd >= 0) ::close(fd);
      }
    } closer{fd};
    // A size of -1 stands for a header that gives none; it turns off both the range check on each
    // block and the lengthening at the end.
    const la_int64_t size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
    const void* block;
    size_t length;
    la_int64_t offset;
    la_int64_t end = 0;
    int r;
    while ((r = archive_read_data_block(a, &block, &length, &offset)) == ARCHIVE_OK) {
      // With a size of 100, a block of 20 bytes at offset 90 is refused, since 20 is more than the
      // 10 left. Comparing with size - offset avoids a sum that could overflow, and testing the
      // offset first keeps that difference from going negative.
      if (offset < 0 || (size >= 0 && (offset > size || static_cast<la_int64_t>(length) > size - offset)))
        return std::unexpected("the package is damaged");
      const char* p = static_cast<const char*>(block);
      la_int64_t at = offset;
      while (length > 0) {
        // Each block goes to its own offset, so a gap between two blocks of a sparse member stays
        // a hole that reads as zeros.
        const ssize_t n = ::pwrite(fd, p, length, at);
        if (n < 0) {
          if (errno == EINTR) continue;
          return std::unexpected(errno_text("cannot write a file of the package"));
        }
        p += n;
        at += n;
        length -= static_cast<size_t>(n);
      }
      // Keeps the furthest byte written. If the size is 4096 and the last block ended at 1024, the
      // file is lengthened to 4096 afterwards.
      end = std::max(end, at);
    }
    if (r != ARCHIVE_EOF) return std::unexpected(archive_failure("the package is damaged", a));
    // A sparse member may end in a hole.
    if (size > end && ::ftruncate(fd, size) != 0) return std::unexpected(errno_text("cannot write a file of the package"));
    // The exchange leaves -1 in the closer before close runs, so the descriptor is not closed a
    // second time when the closer goes out of scope.
    if (::fsync(fd) != 0 || ::close(std::exchange(closer.fd, -1)) != 0)
      return std::unexpected(errno_text("cannot write a file of the package"));
  }
  // Only ARCHIVE_EOF counts as a proper end. Any other code, a mere warning included, fails the
  // whole package.
  if (rc != ARCHIVE_EOF) return std::unexpected(archive_failure("the package is damaged", a));
  return {};
}

using ArchivePtr = std::unique_ptr<archive, decltype(&archive_read_free)>;

// Only gzip and tar are enabled, so libarchive tries none of its other decoders on a package.
ArchivePtr tar_gz_reader() {
  ArchivePtr a(archive_read_new(), archive_read_free);
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  return a;
}

// Copies one file of an unpacked package into the staging folder.
std::expected<void, std::string> copy_member(const fs::path& from, const fs::path& to, mode_t mode) {
  std::error_code ec;
  // symlink_status does not follow links, so a link is refused even when it points to a regular
  // file. A missing file is refused here too.
  if (!fs::is_regular_file(fs::symlink_status(from, ec))) return std::unexpected(from.string() + " is not a file");
  fs::copy_file(from, to, ec);
  if (ec) return std::unexpected("cannot copy " + from.string() + ": " + ec.message());
  ::chmod(to.c_str(), mode);
  return {};
}

// A fresh folder named `prefix` and six random characters in `parent` (made if missing),
// under the install root kept private to this user.
std::expected<fs::path, std::string> private_folder_in(const fs::path& root, const fs::path& parent,
                                                       std::string_view prefix, std::string_view what) {
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return std::unexpected("cannot create " + parent.string() + ": " + ec.message());
  ::chmod(root.c_str(), 0700);
  // mkdtemp overwrites the six X's in place, so it needs this writable string, which afterwards
  // holds the real name. It creates the folder with access for its owner alone.
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return std::unexpected(errno_text(("cannot create a folder for " + std::string(what)).c_str()));
  return fs::path(pattern);
}

// Fills a private folder made for this install alone with `fill`, then moves it into place
// as `version`, writes the entry and switches `current`. The folder goes again on any failure.
std::expected<fs::path, std::string> install_staged(const fs::path& data_home, std::string_view version,
                                                    const std::function<std::expected<void, std::string>(const fs::path&)>& fill) {
  // The version becomes a folder name under versions, so text that does not parse as one is turned
  // away before anything is created.
  if (!parse_version(version)) return std::unexpected("the release's version is not a version");
  const fs::path root = install_root(data_home);
  const fs::path versions = root / "versions";
  // Staging lies in versions itself, so the later rename to the final name stays on one file
  // system. prune_other_versions knows the ".incoming-" prefix and leaves such folders alone.
  auto made = private_folder_in(root, versions, ".incoming-", "the package");
  if (!made) return std::unexpected(made.error());
  const fs::path staging = *made;
  std::error_code ec;
  // For failures up to and including the move into place. Once that rename has succeeded the
  // staging name is gone, and the link step has to remove dest instead.
  auto fail = [&](std::string why) -> std::expected<fs::path, std::string> {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    return std::unexpected(std::move(why));
  };
  if (auto r = fill(staging); !r) return fail(r.error());
  const fs::path binary = staging / kBinaryName;
  // The program must be a regular file, not a link, that this user may execute; an archive that
  // lists it as 0644 is refused here.
  if (!fs::is_regular_file(fs::symlink_status(binary, ec)) || ::access(binary.c_str(), X_OK) != 0)
    return fail("the package holds no program");
  ::chmod(staging.c_str(), 0755);

  // The entry names the stable `current` path, so it can be written before the switch;
  // after it, a failure would leave the new version switched in but reported as failed.
  if (auto r = write_desktop_entry(data_home, root); !r) return fail(r.error());

  const fs::path dest = versions / std::string(version);
  const fs::path current = root / "current";
  // symlink_status makes a dangling link of that name count as present too.
  if (fs::exists(fs::symlink_status(dest, ec))) {
    // Left by an earlier install that never switched over; never the running version,
    // which is older than any version installed.
    if (fs::weakly_canonical(current, ec) == fs::weakly_canonical(dest, ec)) return fail("this version is already installed");
    // A rename cannot replace a folder that has something in it, so the leftover has to go first.
    fs::remove_all(dest, ec);
  }
  fs::rename(staging, dest, ec);
  if (ec) return fail("cannot move the package into place: " + ec.message());

  // A symlink cannot be created over an existing name, so the new one is made beside current and
  // renamed onto it. The link is thus replaced in one step and is at no moment missing. The
  // process id, as in current.new-4321, keeps two installing processes from using the same
  // temporary name.
  const fs::path next = root / ("current.new-" + std::to_string(::getpid()));
  fs::remove(next, ec);
  // The target is relative, such as versions/1.2.0, and is resolved from the folder that holds the
  // link, so it still holds if the data folder is moved.
  fs::create_symlink(fs::path("versions") / std::string(version), next, ec);
  if (!ec) fs::rename(next, current, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(next, ignored);
    fs::remove_all(dest, ignored);
    return std::unexpected("cannot switch to the new version: " + ec.message());
  }
  // The caller gets the path through current, not the one with the version in it; it now leads to
  // the new program.
  return stable_executable(root);
}

}  // namespace

bool safe_member_name(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  while (name.starts_with("./")) name.remove_prefix(2);
  if (name.empty()) return true;  // "./" itself
  size_t start = 0;
  // Compares whole parts between slashes: "a/..b" passes, while "a/../b" is refused even though it
  // would end up inside. The bound includes name.size() because a trailing slash, as in "a/",
  // leaves an empty last part, which passes.
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    std::string_view part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

std::expected<fs::path, std::string> data_home() {
  // A relative or empty XDG_DATA_HOME is passed over, not reported. HOME then has to be absolute
  // as well: /home/u gives /home/u/.local/share.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return fs::path(x);
  const char* home = std::getenv("HOME");
  if (!home || *home != '/') return std::unexpected("no home folder to install into");
  return fs::path(home) / ".local" / "share";
}

fs::path install_root(const fs::path& data_home) { return data_home / "rozeviz"; }
fs::path stable_executable(const fs::path& root) { return root / "current" / kBinaryName; }

fs::path launch_path(const fs::path& data_home, const fs::path& running_binary) {
  std::error_code ec;
  const fs::path versions = fs::weakly_canonical(install_root(data_home) / "versions", ec);
  const fs::path running = fs::weakly_canonical(running_binary, ec);
  // Links are resolved on both sides, so a start through current is recognised too. Under
  // /d/rozeviz/versions, the program 1.2.0/rozeviz yields the stable path, while the relative path
  // of /src/build/rozeviz begins with ".." and that path is returned as it was given.
  auto rel = running.lexically_relative(versions);
  if (!ec && !versions.empty() && !rel.empty() && *rel.begin() != "..")
    return stable_executable(install_root(data_home));
  return running_binary;
}

// The icon is named through current as well, so the text depends on root alone and stays the same
// from one version to the next.
std::string desktop_entry_text(const fs::path& root) {
  const std::vector<std::string> argv{stable_executable(root).string()};
  return platform::application_entry_text("RozevIZ", "A desktop assistant for freight dispatchers", argv,
                                          (root / "current" / kIconFileName).string());
}

std::expected<void, std::string> unpack_package(std::span<const std::uint8_t> data, const fs::path& target) {
  auto a = tar_gz_reader();
  if (archive_read_open_memory(a.get(), data.data(), data.size()) != ARCHIVE_OK)
    return std::unexpected(archive_failure("the package is not an archive", a.get()));
  return unpack_opened(a.get(), target);
}

std::expected<void, std::string> unpack_package_file(const fs::path& file, const fs::path& target) {
  auto a = tar_gz_reader();
  // Reads in blocks of 1 << 16, which is 65536 bytes, so the package is not held in memory whole.
  if (archive_read_open_filename(a.get(), file.c_str(), 1 << 16) != ARCHIVE_OK)
    return std::unexpected(archive_failure("the package is not an archive", a.get()));
  return unpack_opened(a.get(), target);
}

std::expected<fs::path, std::string> make_download_folder(const fs::path& data_home) {
  const fs::path root = install_root(data_home);
  // The root is passed as the parent too, so downloads lie beside versions and not in it.
  // prune_other_versions finds abandoned ones by this prefix.
  return private_folder_in(root, root, ".download-", "the download");
}

std::expected<fs::path, std::string> install_package(const fs::path& data_home, std::string_view version,
                                                     const fs::path& archive_file) {
  // The staging folder has just been made by mkdtemp, which meets the unpacker's demand for an
  // empty target that exists.
  return install_staged(data_home, version, [&](const fs::path& staging) { return unpack_package_file(archive_file, staging); });
}

std::expected<fs::path, std::string> install_from_folder(const fs::path& data_home, std::string_view version,
                                                         const fs::path& folder) {
  return install_staged(data_home, version, [&](const fs::path& staging) -> std::expected<void, std::string> {
    // The package's members, so that the folder is the one an update unpacks.
    if (auto r = copy_member(folder / kBinaryName, staging / kBinaryName, 0755); !r) return r;
    // The icon and the install script are optional: a missing one is skipped, but one that exists
    // and is not a regular file fails the install.
    for (const auto& [name, mode] : {std::pair{kIconFileName, 0644}, std::pair{kInstallScriptName, 0755}}) {
      std::error_code ec;
      if (!fs::exists(folder / name, ec)) continue;
      if (auto r = copy_member(folder / name, staging / name, static_cast<mode_t>(mode)); !r) return r;
    }
    return {};
  });
}

void prune_other_versions(const fs::path& data_home, const fs::path& running_binary) {
  const fs::path root = install_root(data_home);
  std::error_code ec;
  // If an update has switched current to a newer version while this one still runs, the two
  // folders differ and nothing is removed, so the old program cannot delete the new one.
  const fs::path running_dir = fs::weakly_canonical(running_binary, ec).parent_path();
  const fs::path current = fs::weakly_canonical(root / "current", ec);
  if (ec || running_dir != current) return;  // only the version `current` names prunes
  for (const auto& e : fs::directory_iterator(root / "versions", ec)) {
    if (fs::weakly_canonical(e.path(), ec) == current) continue;
    if (e.path().filename().string().starts_with(".incoming-")) continue;  // an install under way
    fs::remove_all(e.path(), ec);
  }
  // Downloads a version that ended mid-update left behind, and the web engine's default
  // folder that earlier versions let it make here (only its defaults: the pages' storage
  // has always been elsewhere).
  for (const auto& e : fs::directory_iterator(root, ec)) {
    // Matching on names leaves versions, current and anything else in the root untouched.
    const std::string name = e.path().filename().string();
    if (name.starts_with(".download-") || name == "QtWebEngine") fs::remove_all(e.path(), ec);
  }
}

void close_on_exec_beyond_stdio() {
  // Covers each descriptor from 3 up to the highest possible number. The flag only marks them, so
  // this process can go on using them until it executes another program.
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  // Kernels before 5.11: each open descriptor in turn.
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return;
  // The listing contains the descriptor opened for reading it, which is skipped because closedir
  // ends it below.
  const int own = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(e->d_name, &end, 10);
    // The entries "." and ".." hold no digits, so strtol stops at their first character and they
    // are skipped.
    if (end == e->d_name || *end || fd < 3 || fd == own) continue;
    const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
    if (flags >= 0) ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
  }
  ::closedir(dir);
}

}  // namespace rozeviz::updater
