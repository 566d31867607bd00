/*
 * Provides the update command by handing run_install_update four steps: report progress, make a
 * download folder, install the package, restart. The install step leaves the new program's path in
 * a local variable that the restart step reads. bind_commands joins the command table to the host
 * the caller supplies.
 */
#include "updater/commands.h"

#include "updater/install.h"
#include "updater/shell_updater.h"

namespace rozeviz {
namespace {

using Host = UpdaterCommandHost;

// Checks, downloads with progress, verifies, installs beside the running version and
// restarts into it; the running version is left as it was on any failure.
CommandResult install_update(const Host& h, CommandCall&) {
  // Both the install and the restart step hold a reference to this local, so they are valid only
  // until this function returns, and a restart before an install would get an empty path.
  std::filesystem::path installed;
  updater::InstallSteps steps{
      [&h](const std::string& payload) { (void)h.notify(events::kUpdateProgress, payload); },
      []() -> std::expected<std::filesystem::path, std::string> {
        auto home = updater::data_home();
        if (!home) return std::unexpected(home.error());
        return updater::make_download_folder(*home);
      },
      [&installed](const updater::Release& release,
                   const std::filesystem::path& package) -> std::expected<void, std::string> {
        auto home = updater::data_home();
        if (!home) return std::unexpected(home.error());
        auto binary = updater::install_package(*home, release.version, package);
        if (!binary) return std::unexpected(binary.error());
        installed = *binary;
        return {};
      },
      [&h, &installed] { updater::restart_into(h.ui, installed, h.quit); }};
  auto r = updater::run_install_update(updater::updater_from_settings(), steps);
  if (!r) return std::unexpected(r.error());
  if (!*r) return "false";
  return std::string(kNoAnswer);
}

constexpr std::array<HostCommand<Host>, 1> kCommands = {{
    {"install_update", true, install_update},
}};

}  // namespace

CommandList updater_commands(UpdaterCommandHost host) { return bind_commands(kCommands, std::move(host)); }

}  // namespace rozeviz
