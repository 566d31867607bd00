// The per-user install on Linux:
//   <data home>/rozeviz/versions/<version>/   one folder per installed version
//   <data home>/rozeviz/current               a link to the running version's folder,
//                                             switched atomically with a rename
//   <data home>/applications/rozeviz.desktop  launches <root>/current/rozeviz
// Nothing outside the user's own folders is written.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace rozeviz::updater {

namespace fs = std::filesystem;

inline constexpr char kBinaryName[] = "rozeviz";
inline constexpr char kDesktopFileName[] = "rozeviz.desktop";
inline constexpr char kIconFileName[] = "rozeviz.png";
inline constexpr char kInstallScriptName[] = "install";

// $XDG_DATA_HOME (absolute only), else $HOME/.local/share.
std::expected<fs::path, std::string> data_home();
fs::path install_root(const fs::path& data_home);
fs::path stable_executable(const fs::path& root);

// What desktop and autostart entries launch: the stable `current` path when the running
// binary is an installed version, else the running binary itself (a build tree).
fs::path launch_path(const fs::path& data_home, const fs::path& running_binary);

// An archive member's name that stays inside the folder it is unpacked into: relative
// and without a ".." part.
bool safe_member_name(std::string_view name);

// Unpacks a gzip'd tar (in memory, or a file read as it goes) into `target` (which must
// exist and be empty). Only regular files and folders are taken; a member with an absolute
// path, a ".." part, a link or any other kind is refused, and what was unpacked before it
// is left for the caller to remove.
std::expected<void, std::string> unpack_package(std::span<const std::uint8_t> archive, const fs::path& target);
std::expected<void, std::string> unpack_package_file(const fs::path& archive, const fs::path& target);

// A folder of the install's own, readable by the user alone, that holds a download until
// it is verified and unpacked; the caller removes it.
std::expected<fs::path, std::string> make_download_folder(const fs::path& data_home);

// Unpacks a verified package file as `version` beside the running one, points `current`
// at it and writes the desktop entry. On failure nothing that runs is changed.
std::expected<fs::path, std::string> install_package(const fs::path& data_home, std::string_view version,
                                                     const fs::path& archive);

// The first install: the unpacked package in `folder` (the program, its entry and icon)
// placed as `version` exactly as an update places it. The program's own --install.
std::expected<fs::path, std::string> install_from_folder(const fs::path& data_home, std::string_view version,
                                                         const fs::path& folder);

// The text of the launcher entry an install writes: Exec names the stable `current` path.
std::string desktop_entry_text(const fs::path& root);

// Marks every descriptor but the standard three close-on-exec, so that the version this
// process starts in its place inherits none of them.
void close_on_exec_beyond_stdio();

// Once a version has started from the install, the others go.
void prune_other_versions(const fs::path& data_home, const fs::path& running_binary);

}  // namespace rozeviz::updater
