/*
 * Relays a page's calls and events to the application, and answers back to the page as signals.
 * The page's address is checked on each call, since a view can navigate after the endpoint was
 * made.
 */
#include "core/bridge.h"

#include <QFile>
#include <QJsonDocument>
#include <QUrl>
#include <QWebEngineView>

#include "core/app_config.h"

namespace rozeviz {

BridgeEndpoint::BridgeEndpoint(BridgeTarget& target, QWebEngineView* view, QString label)
    : QObject(view), target_(target), view_(view), label_(std::move(label)) {}

QString BridgeEndpoint::label() const { return view_ ? label_ : QString(); }

bool BridgeEndpoint::caller_is_trusted() const {
  if (!view_) return false;
  const QUrl url = view_->page()->url();
  return url.scheme() == QLatin1String(kPageScheme) && url.host() == QLatin1String(kPageHost);
}

void BridgeEndpoint::invoke(int id, const QString& command, const QString& argsJson) {
  // A refused call is dropped without a reply signal, so its id stays unanswered.
  if (!caller_is_trusted()) return;
  // The answer may come after the view has destroyed this object; the guarded pointer then turns
  // it into a no-op.
  QPointer<BridgeEndpoint> self(this);
  target_.dispatch(label(), command, argsJson, [self, id](bool ok, const QString& json) {
    if (self) emit self->reply(id, ok, json);
  });
}

void BridgeEndpoint::emitEvent(const QString& name, const QString& payloadJson) {
  if (!caller_is_trusted()) return;
  target_.emit_from_page(label(), name, payloadJson);
}

QString bridge_bootstrap_script() {
  QString script;
  QFile channel(":/qtwebchannel/qwebchannel.js");
  // The channel library goes in first so that its definitions exist when the bootstrap text runs.
  // A resource that cannot be opened is left out silently.
  if (channel.open(QIODevice::ReadOnly)) script += QString::fromUtf8(channel.readAll());
  QFile bootstrap(":/rozeviz/bridge.js");
  if (bootstrap.open(QIODevice::ReadOnly))
    script += "\n" + QString::fromUtf8(bootstrap.readAll()).replace("@VERSION@", kVersion);
  return script;
}

}  // namespace rozeviz
