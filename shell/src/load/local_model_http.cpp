/*
 * Posts a JSON body and waits for the answer within a time and a size limit. Callbacks on a
 * private event loop collect the bytes; either limit sets its flag and aborts the reply, whose
 * finish ends the loop, and the flags then tell a limit from a transport failure.
 */
#include "load/local_model_http.h"

#include <QByteArray>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace rozeviz {
namespace {

// Uses the largest unit that divides evenly: 4194304 gives "4 MiB", 1536 gives "1536 bytes".
std::string size_text(std::size_t bytes) {
  if (bytes % (1024u * 1024u) == 0) return std::to_string(bytes / (1024u * 1024u)) + " MiB";
  if (bytes % 1024u == 0) return std::to_string(bytes / 1024u) + " KiB";
  return std::to_string(bytes) + " bytes";
}

std::string time_text(std::chrono::milliseconds t) {
  if (t.count() % 1000 == 0) return std::to_string(t.count() / 1000) + " s";
  return std::to_string(t.count()) + " ms";
}

}  // namespace

std::expected<HttpAnswer, std::string> post_json_bounded(const std::string& url, const std::string& body,
                                                         const LocalModelLimits& limits) {
  QNetworkAccessManager network;
  // The model server is on this computer: a proxy from the environment must not carry
  // the transcript elsewhere.
  network.setProxy(QNetworkProxy::NoProxy);
  QNetworkRequest request(QUrl(QString::fromStdString(url)));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  // Declared after `network` so that it is destroyed first; the manager owns its replies and would
  // otherwise delete this one too.
  std::unique_ptr<QNetworkReply> reply(network.post(request, QByteArray::fromStdString(body)));

  QByteArray received;
  bool too_large = false;
  bool too_slow = false;
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
    too_slow = true;
    reply->abort();
  });
  QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
    received += reply->readAll();
    if (static_cast<std::size_t>(received.size()) > limits.max_answer_bytes) {
      too_large = true;
      reply->abort();
    }
  });
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  deadline.start(limits.time_limit);
  // A reply that has already finished will not call quit again, so entering the loop would then
  // hang.
  if (!reply->isFinished()) loop.exec();
  deadline.stop();

  // Both limits are tested before the status, since an aborted reply may already have one.
  if (too_large) return std::unexpected("the answer is larger than " + size_text(limits.max_answer_bytes));
  if (too_slow) return std::unexpected("no answer within " + time_text(limits.time_limit));
  received += reply->readAll();
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // No status means no HTTP answer came. An error status such as 500 still counts as an answer,
  // left to the caller to judge.
  if (!status.isValid()) {
    return std::unexpected(std::string(LOCAL_MODEL_TRANSPORT_CAUSE) + ": " + reply->errorString().toStdString());
  }
  return HttpAnswer{status.toInt(), received.toStdString()};
}

}  // namespace rozeviz
