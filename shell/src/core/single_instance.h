// One running instance per user, keyed by the application identifier. A second launch
// hands its working directory and whole argument list to the running instance, waits at
// most 10 seconds for it to take them, and ends with exit code 0.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

#include <functional>

namespace rozeviz {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  using Callback = std::function<void(const QStringList& args, const QString& cwd)>;

  SingleInstance(const QString& identifier, Callback on_second_instance, QObject* parent = nullptr);

  // True when another instance took (or was offered) the hand-over: this process must end
  // with exit code 0.
  bool handed_over_to_running_instance(const QStringList& args, const QString& cwd);
  // Starts listening; false with a reason when the instance lock cannot be taken.
  bool listen(QString* error);

  static QString server_path(const QString& identifier);

 private:
  void on_new_connection();

  QString path_;
  Callback callback_;
  QLocalServer server_;
};

}  // namespace rozeviz
