/*
 * Joins the updater to the running shell: it fills the updater's configuration from the build
 * settings and hands over from one version to the next. The hand-over goes through the
 * environment: restart_into stores this process's id under kReplacesPidEnv, and the new process
 * reads it in wait_for_replaced_version and polls until the old one is gone. The launch arguments
 * sit in one process-wide list, so they must be remembered before a restart or the new version
 * starts with none.
 */
#include "updater/shell_updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "build_settings.h"
#include "core/app_config.h"
#include "updater/install.h"

namespace rozeviz::updater {
namespace {

QStringList& launch_args() {
  static QStringList args;
  return args;
}

// Alive and not merely waiting to be reaped.
bool process_running(pid_t pid) {
  // Signal 0 delivers nothing and only asks whether the process can be signalled; any failure
  // counts as not running.
  if (::kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The program's name stands in parentheses and may itself contain ')', so the last one is
  // sought. The state letter follows one space later, as in "12 (a) b) Z".
  auto close = line.rfind(')');
  // If the line cannot be read, kill's answer stands and the process counts as running.
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

std::filesystem::path running_binary() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return QCoreApplication::applicationFilePath().toStdString();
  return p;
}

}  // namespace

std::expected<UpdaterConfig, std::string> updater_from_settings() {
  UpdaterConfig config;
  const auto settings = default_updater_settings();
  if (settings.endpoints.empty()) return std::unexpected("the updater has no endpoint");
  // Only the first endpoint is used.
  config.endpoint = settings.endpoints.front();
  config.pubkey_base64 = settings.pubkey;
  config.current_version = kVersion;
  config.package_addresses = build::kUpdaterAllowLoopbackHttp ? AddressRule::https_or_loopback_http : AddressRule::https;
  // MiB to bytes: 256 becomes 268435456.
  config.max_package_bytes = build::kUpdaterMaxPackageMiB << 20;
  config.deadline_ms = build::kUpdaterDeadlineMinutes * 60'000;
  // Development builds only (release settings leave it empty): the update test's key.
  if (const std::string file = build::kUpdaterTestPubkeyFile; !file.empty()) {
    // A test key file that cannot be opened leaves the configured key in place.
    std::ifstream in(file, std::ios::binary);
    if (in) {
      std::ostringstream text;
      text << in.rdbuf();
      config.pubkey_base64 = QByteArray::fromStdString(text.str()).toBase64().toStdString();
    }
  }
  return config;
}

void remember_launch_arguments(const QStringList& args_without_program) { launch_args() = args_without_program; }

// The blocking call keeps the caller waiting until the lambda has run, which is why `quit` can be
// captured by reference. Called on the thread of `ui` itself, it would deadlock.
void restart_into(QObject& ui, const std::filesystem::path& binary, const std::function<void()>& quit) {
  QMetaObject::invokeMethod(
      &ui,
      [binary, &quit] {
        QProcess next;
        next.setProgram(QString::fromStdString(binary.string()));
        next.setArguments(launch_args());
        next.setWorkingDirectory(QDir::currentPath());
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kReplacesPidEnv), QString::number(::getpid()));
        next.setProcessEnvironment(env);
        // Chromium opens its descriptors without close-on-exec (its own launcher closes
        // them); the new version must not hold this one's debugging port, single-instance
        // socket or files.
        close_on_exec_beyond_stdio();
        // The new version is on disk and `current` names it; should it not start, the
        // desktop entry still launches it next time.
        next.startDetached();
        quit();
      },
      Qt::BlockingQueuedConnection);
}

void wait_for_replaced_version() {
  const char* text = std::getenv(kReplacesPidEnv);
  if (!text) return;
  // Text that is not a number gives 0, which the test below drops.
  const long pid = std::strtol(text, nullptr, 10);
  ::unsetenv(kReplacesPidEnv);
  // kill treats 0 and negative ids as process groups, and waiting for this process's own id would
  // use up the full 30 seconds.
  if (pid <= 1 || pid == ::getpid()) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (process_running(static_cast<pid_t>(pid)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void prune_after_start() {
  // Without a data home nothing is pruned, and start-up goes on.
  if (auto home = data_home()) prune_other_versions(*home, running_binary());
}

int install_from_package_folder(const std::string& folder) {
  auto home = data_home();
  if (!home) {
    std::fprintf(stderr, "rozeviz: cannot install: %s.\n", home.error().c_str());
    return 1;
  }
  auto binary = install_from_folder(*home, kVersion, folder);
  if (!binary) {
    std::fprintf(stderr, "rozeviz: cannot install: %s.\n", binary.error().c_str());
    return 1;
  }
  std::printf("RozevIZ %s is installed in %s.\nStart it from your applications menu, or run %s\n", kVersion,
              install_root(*home).c_str(), binary->c_str());
  return 0;
}

std::filesystem::path launch_path_of_running_binary() {
  auto home = data_home();
  // With no data home, the entries get the binary's own path.
  if (!home) return running_binary();
  return launch_path(*home, running_binary());
}

}  // namespace rozeviz::updater
