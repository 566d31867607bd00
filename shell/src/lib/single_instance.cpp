/*
 * Passes a launch's arguments to the running process as one line of JSON over a per-user local
 * socket. Call handed_over_to_running_instance first and listen only after it returns false,
 * because listen removes a socket file that it takes for abandoned. The receiving side works
 * through Qt signals and timers, so it needs a running event loop.
 */
#include "lib/single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <unistd.h>

namespace rozeviz {
namespace {

constexpr int kHandOverTimeoutMs = 10'000;
constexpr qint64 kMaxMessageBytes = 1 << 20;

}  // namespace

QString SingleInstance::server_path(const QString& identifier) {
  // The runtime folder is private to the user; elsewhere the uid keeps users apart.
  QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (dir.isEmpty() || !QDir(dir).exists()) dir = QDir::tempPath();
  return dir + "/" + identifier + "-" + QString::number(::getuid()) + ".instance";
}

SingleInstance::SingleInstance(const QString& identifier, Callback cb, QObject* parent)
    : QObject(parent), path_(server_path(identifier)), callback_(std::move(cb)) {
  // The option takes effect only if it is set before listen creates the socket.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::on_new_connection);
}

bool SingleInstance::handed_over_to_running_instance(const QStringList& args, const QString& cwd) {
  QLocalSocket socket;
  socket.connectToServer(path_);
  if (!socket.waitForConnected(1000)) return false;

  QJsonObject msg{{"cwd", cwd}, {"args", QJsonArray::fromStringList(args)}};
  // Compact JSON escapes line breaks inside strings, so the added one is the only one and marks
  // the end of the message.
  socket.write(QJsonDocument(msg).toJson(QJsonDocument::Compact) + "\n");
  QElapsedTimer timer;
  timer.start();
  // Whether or not the running instance answers in time, this process ends.
  while (socket.state() == QLocalSocket::ConnectedState && timer.elapsed() < kHandOverTimeoutMs) {
    // The blocking waits need no event loop. A pass can take about 200 ms, so the total may
    // slightly exceed the limit.
    socket.waitForBytesWritten(100);
    // The reply may already be buffered, and waiting for new data first would then waste the whole
    // interval.
    if (socket.canReadLine() || socket.waitForReadyRead(100)) {
      if (socket.canReadLine()) break;
    }
  }
  socket.disconnectFromServer();
  return true;
}

bool SingleInstance::listen(QString* error) {
  if (server_.listen(path_)) return true;
  if (server_.serverError() == QAbstractSocket::AddressInUseError) {
    // Nobody answered the connection attempt: the socket file is left over from a crash.
    QLocalServer::removeServer(path_);
    if (server_.listen(path_)) return true;
  }
  if (error) *error = server_.errorString();
  return false;
}

void SingleInstance::on_new_connection() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    QPointer<QLocalSocket> guard(socket);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A peer that never completes its message is dropped.
    QTimer::singleShot(kHandOverTimeoutMs, socket, [guard] {
      if (guard) guard->abort();
    });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      // An unfinished line is left in the buffer for the next readyRead until more than 1,048,576
      // bytes have gathered.
      if (socket->bytesAvailable() > kMaxMessageBytes && !socket->canReadLine()) {
        socket->abort();
        return;
      }
      if (!socket->canReadLine()) return;
      const QByteArray line = socket->readLine(kMaxMessageBytes);
      // The answer goes out before parsing and before the callback, so the sender does not wait
      // for either. It confirms receipt only: a line that is not a JSON object is answered too,
      // then ignored.
      socket->write("ok\n");
      socket->flush();
      socket->disconnectFromServer();
      QJsonParseError err{};
      const QJsonDocument doc = QJsonDocument::fromJson(line, &err);
      if (err.error != QJsonParseError::NoError || !doc.isObject()) return;
      QStringList args;
      for (const auto& v : doc.object().value("args").toArray()) args << v.toString();
      callback_(args, doc.object().value("cwd").toString());
    });
  }
}

}  // namespace rozeviz
