#include "platform/autostart.h"

#include "platform/linux/desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "updater/shell_updater.h"

namespace rozeviz::platform {
namespace {

class XdgAutostart final : public Autostart {
 public:
  XdgAutostart(std::string app_name, std::vector<std::string> args)
      : app_name_(QString::fromStdString(app_name)), args_(std::move(args)) {}

  std::expected<bool, std::string> is_enabled() override { return QFile::exists(entry_path()); }

  std::expected<void, std::string> enable() override {
    if (!QDir().mkpath(QFileInfo(entry_path()).path()))
      return std::unexpected("Could not create the autostart folder " + QFileInfo(entry_path()).path().toStdString());
    // The stable launch path, not this binary's versioned folder: the entry keeps
    // starting whichever version is installed after an update.
    std::vector<std::string> argv{updater::launch_path_of_running_binary().string()};
    argv.insert(argv.end(), args_.begin(), args_.end());
    QSaveFile f(entry_path());
    if (!f.open(QIODevice::WriteOnly)) return std::unexpected(f.errorString().toStdString());
    const QString text = QString::fromStdString(autostart_entry_text(app_name_.toStdString(), argv));
    f.write(text.toUtf8());
    if (!f.commit()) return std::unexpected(f.errorString().toStdString());
    return {};
  }

  std::expected<void, std::string> disable() override {
    QFile f(entry_path());
    if (f.exists() && !f.remove()) return std::unexpected(f.errorString().toStdString());
    return {};
  }

 private:
  QString entry_path() const {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart/" +
           app_name_ + ".desktop";
  }
  QString app_name_;
  std::vector<std::string> args_;
};

}  // namespace

std::unique_ptr<Autostart> make_autostart(std::string app_name, std::vector<std::string> launch_args) {
  return std::make_unique<XdgAutostart>(std::move(app_name), std::move(launch_args));
}

}  // namespace rozeviz::platform
