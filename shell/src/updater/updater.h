// The updater: asks the endpoint for a release, streams its package to a file with
// progress, verifies its minisign signature and the version it was signed as, and hands
// it to the installer. Blocking: runs on a worker thread with its own event loop (needs a
// QCoreApplication).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "updater/release.h"

namespace rozeviz::updater {

// The manifest is a few hundred bytes; anything near this is not one.
inline constexpr std::uint64_t kMaxManifestBytes = 64 * 1024;

struct UpdaterConfig {
  std::string endpoint;        // with "{{current_version}}" in its query
  std::string pubkey_base64;   // the build settings' key
  std::string current_version;
  // A server that sends nothing for this long ends the request with an error, so a stalled
  // download never holds the (possibly undismissable) update dialog for good.
  int stall_timeout_ms = 60'000;
  // The whole of one request, however steadily a server trickles bytes.
  std::int64_t deadline_ms = 15 * 60'000;
  std::uint64_t max_package_bytes = 256ull << 20;
  AddressRule package_addresses = AddressRule::https;
};

// The chunk's length and the announced size (none when the answer gives no valid one).
using ChunkFn = std::function<void(std::uint64_t length, std::optional<std::uint64_t> total)>;

// A release strictly newer than the running version, none for a 204 answer or a release
// that is not newer.
std::expected<std::optional<Release>, std::string> check_for_update(const UpdaterConfig& config);

// Streams the package into `file` (created here, readable by the user alone) and verifies
// it against the configured key and the release's version; on failure the file may hold
// part of the download, for the caller to remove.
std::expected<void, std::string> download_and_verify(const UpdaterConfig& config, const Release& release,
                                                     const std::filesystem::path& file, const ChunkFn& on_chunk);

// The command's whole run, with its error prefixes. `on_progress` gets each progress payload's
// JSON text; `download_folder` makes a private folder for the download, removed again at the
// end; `install` unpacks the verified package and switches; `restart` starts the new version
// and ends this process. Answers false when there is no update.
struct InstallSteps {
  std::function<void(const std::string& payload)> on_progress;
  std::function<std::expected<std::filesystem::path, std::string>()> download_folder;
  std::function<std::expected<void, std::string>(const Release&, const std::filesystem::path& package)> install;
  std::function<void()> restart;
};
std::expected<bool, std::string> run_install_update(const std::expected<UpdaterConfig, std::string>& config,
                                                    const InstallSteps& steps);

std::string progress_json(std::uint64_t downloaded, std::optional<std::uint64_t> total);

}  // namespace rozeviz::updater
