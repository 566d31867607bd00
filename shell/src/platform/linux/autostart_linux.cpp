#include "platform/autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include "updater/shell_updater.h"

namespace rozeviz::platform {
namespace {

// Desktop-entry Exec quoting: every argument in double quotes, with the reserved
// characters escaped, so a path with blanks or quotes stays one argument.
QString quote_exec_arg(const QString& arg) {
  QString out = "\"";
  for (QChar c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

class XdgAutostart final : public Autostart {
 public:
  XdgAutostart(std::string app_name, std::vector<std::string> args)
      : app_name_(QString::fromStdString(app_name)), args_(std::move(args)) {}

  std::expected<bool, std::string> is_enabled() override { return QFile::exists(entry_path()); }

  std::expected<void, std::string> enable() override {
    QDir().mkpath(QFileInfo(entry_path()).path());
    QString exec = quote_exec_arg(QString::fromStdString(updater::launch_path_of_running_binary().string()));
    for (const auto& a : args_) exec += " " + quote_exec_arg(QString::fromStdString(a));
    QSaveFile f(entry_path());
    if (!f.open(QIODevice::WriteOnly)) return std::unexpected(f.errorString().toStdString());
    const QString text = "[Desktop Entry]\nType=Application\nName=" + app_name_ + "\nExec=" + exec +
                         "\nX-GNOME-Autostart-enabled=true\n";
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
