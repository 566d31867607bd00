// The page side's one object on the web channel of each view: command calls in, answers
// and events out. Arguments and payloads cross as JSON text so the native readers see
// exactly what the page sent.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWebEngineView;

namespace rozeviz {

// Where the endpoints hand the pages' calls and events; the application implements it.
class BridgeTarget {
 public:
  using Reply = std::function<void(bool ok, const QString& json)>;
  virtual void dispatch(const QString& caller, const QString& command, const QString& argsJson, Reply reply) = 0;
  // A page's event goes to every page, itself included, stamped with the sender's label.
  virtual void emit_from_page(const QString& sender, const QString& name, const QString& payloadJson) = 0;

 protected:
  ~BridgeTarget() = default;
};

class BridgeEndpoint : public QObject {
  Q_OBJECT
 public:
  // Owned by `view`, whose window is named `label`.
  BridgeEndpoint(BridgeTarget& target, QWebEngineView* view, QString label);

  Q_INVOKABLE void invoke(int id, const QString& command, const QString& argsJson);
  Q_INVOKABLE void emitEvent(const QString& name, const QString& payloadJson);

  QString label() const;
  // Calls are taken only while the view shows one of our own pages.
  bool caller_is_trusted() const;

 signals:
  void reply(int id, bool ok, const QString& json);
  void shellEvent(const QString& name, const QString& payloadJson, const QString& source);

 private:
  BridgeTarget& target_;
  QPointer<QWebEngineView> view_;
  QString label_;
};

// The script injected into every page before its own scripts.
QString bridge_bootstrap_script();

}  // namespace rozeviz
