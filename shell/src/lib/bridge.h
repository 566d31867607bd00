// The page side's one object on the web channel of each view: command calls in, answers
// and events out. Arguments and payloads cross as JSON text so the native readers see
// exactly what the page sent.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace rozeviz {

class ShellApp;
class ShellWindow;

class BridgeEndpoint : public QObject {
  Q_OBJECT
 public:
  BridgeEndpoint(ShellApp& app, ShellWindow* window);

  Q_INVOKABLE void invoke(int id, const QString& command, const QString& argsJson);
  Q_INVOKABLE void emitEvent(const QString& name, const QString& payloadJson);

  QString label() const;
  // Calls are taken only while the view shows one of our own pages.
  bool caller_is_trusted() const;

 signals:
  void reply(int id, bool ok, const QString& json);
  void shellEvent(const QString& name, const QString& payloadJson, const QString& source);

 private:
  ShellApp& app_;
  QPointer<ShellWindow> window_;
};

// The script injected into every page before its own scripts.
QString bridge_bootstrap_script();

}  // namespace rozeviz
