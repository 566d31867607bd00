// The updater: asks the endpoint for a release, downloads its package with progress,
// verifies its minisign signature, and hands it to the installer. Blocking: runs on a
// worker thread with its own event loop (needs a QCoreApplication).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "updater/release.h"

namespace rozeviz::updater {

struct UpdaterConfig {
  std::string endpoint;        // with "{{current_version}}" in its query
  std::string pubkey_base64;   // the build settings' key
  std::string current_version;
  // A server that sends nothing for this long ends the request with an error, so a stalled
  // download never holds the (possibly undismissable) update dialog for good.
  int stall_timeout_ms = 60'000;
};

// The chunk's length and the announced size (none when the answer gives no valid one).
using ChunkFn = std::function<void(std::uint64_t length, std::optional<std::uint64_t> total)>;

// A release strictly newer than the running version, none for a 204 answer or a release
// that is not newer.
std::expected<std::optional<Release>, std::string> check_for_update(const UpdaterConfig& config);

// The package's bytes, already verified against the configured key.
std::expected<std::vector<std::uint8_t>, std::string> download_and_verify(const UpdaterConfig& config,
                                                                          const Release& release,
                                                                          const ChunkFn& on_chunk);

// The command's whole run, with its error prefixes. `on_progress` gets each progress payload's
// JSON text; `install` unpacks and switches; `restart` starts the new version and ends
// this process. Answers false when there is no update.
struct InstallSteps {
  std::function<void(const std::string& payload)> on_progress;
  std::function<std::expected<void, std::string>(const Release&, const std::vector<std::uint8_t>&)> install;
  std::function<void()> restart;
};
std::expected<bool, std::string> run_install_update(const std::expected<UpdaterConfig, std::string>& config,
                                                    const InstallSteps& steps);

std::string progress_json(std::uint64_t downloaded, std::optional<std::uint64_t> total);

}  // namespace rozeviz::updater
