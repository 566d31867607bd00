#include "platform/autostart.h"

#include "platform/linux/desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/file_write.h"

namespace rozeviz::platform {
namespace {

class XdgAutostart final : public Autostart {
 public:
  XdgAutostart(std::string app_name, std::vector<std::string> args, LaunchPath launch_path)
      : app_name_(QString::fromStdString(app_name)), args_(std::move(args)), launch_path_(std::move(launch_path)) {}

  // A missing entry is off; one the desktop turned off (Hidden, or GNOME's switch) is off
  // too, though the file is still there.
  std::expected<bool, std::string> is_enabled() override {
    QFile f(entry_path());
    if (!f.exists()) return false;
    if (!f.open(QIODevice::ReadOnly)) return std::unexpected(f.errorString().toStdString());
    const QByteArray text = f.readAll();
    if (f.error() != QFileDevice::NoError) return std::unexpected(f.errorString().toStdString());
    return autostart_entry_enabled(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
  }

  std::expected<void, std::string> enable() override {
    if (!QDir().mkpath(QFileInfo(entry_path()).path()))
      return std::unexpected("Could not create the autostart folder " + QFileInfo(entry_path()).path().toStdString());
    // The stable launch path, not this binary's versioned folder: the entry keeps
    // starting whichever version is installed after an update.
    std::vector<std::string> argv{launch_path_()};
    argv.insert(argv.end(), args_.begin(), args_.end());
    // Written whole over any entry the desktop turned off, so that it counts again.
    return replace_file(entry_path().toStdString(), autostart_entry_text(app_name_.toStdString(), argv));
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
  LaunchPath launch_path_;
};

}  // namespace

std::unique_ptr<Autostart> make_autostart(std::string app_name, std::vector<std::string> launch_args,
                                          LaunchPath launch_path) {
  return std::make_unique<XdgAutostart>(std::move(app_name), std::move(launch_args), std::move(launch_path));
}

}  // namespace rozeviz::platform
