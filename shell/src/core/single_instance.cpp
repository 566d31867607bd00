#include "core/single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <QCryptographicHash>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace rozeviz {
namespace {

constexpr int kHandOverTimeoutMs = 10'000;
constexpr qint64 kMaxMessageBytes = 1 << 20;

// What a Unix socket's address holds, less its terminating zero.
constexpr qsizetype kMaxSocketPathBytes = sizeof(sockaddr_un::sun_path) - 1;

bool fits(const QString& path) { return path.toLocal8Bit().size() <= kMaxSocketPathBytes; }

// A short name that stays the same for the same long path, so that every launch of one
// user finds the same socket.
QString short_name(const QString& long_path) {
  const QByteArray digest = QCryptographicHash::hash(long_path.toUtf8(), QCryptographicHash::Sha256);
  return QString::fromLatin1(digest.toHex().left(16)) + QStringLiteral(".instance");
}

QString listen_failure_text(const QLocalServer& server) {
  switch (server.serverError()) {
    case QAbstractSocket::SocketAccessError:
      return QStringLiteral("permission denied (the folder is not writable by this user)");
    case QAbstractSocket::AddressInUseError:
      return QStringLiteral("another copy of the program holds it but does not answer");
    case QAbstractSocket::SocketResourceError:
      return QStringLiteral("the system is out of sockets or file handles");
    default: {
      QString text = server.errorString();
      const QString prefix = QStringLiteral("QLocalServer::listen: ");
      if (text.startsWith(prefix)) text.remove(0, prefix.size());
      return text;
    }
  }
}

}  // namespace

QString SingleInstance::server_path(const QString& identifier) {
  // The runtime folder is private to the user; elsewhere the uid keeps users apart.
  QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (dir.isEmpty() || !QDir(dir).exists()) dir = QDir::tempPath();
  const QString path = dir + "/" + identifier + "-" + QString::number(::getuid()) + ".instance";
  if (fits(path)) return path;
  // A deep runtime folder or a long identifier: a hashed name in the same folder, else in
  // the temporary folder (still per user, as the hash covers the uid). When even that is
  // too long, listen() says so.
  const QString hashed = dir + "/" + short_name(path);
  if (fits(hashed)) return hashed;
  return QDir::tempPath() + "/" + short_name(path);
}

SingleInstance::SingleInstance(const QString& identifier, Callback cb, QObject* parent)
    : QObject(parent), path_(server_path(identifier)), callback_(std::move(cb)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::on_new_connection);
}

bool SingleInstance::handed_over_to_running_instance(const QStringList& args, const QString& cwd) {
  QLocalSocket socket;
  socket.connectToServer(path_);
  if (!socket.waitForConnected(1000)) return false;

  QJsonObject msg{{"cwd", cwd}, {"args", QJsonArray::fromStringList(args)}};
  socket.write(QJsonDocument(msg).toJson(QJsonDocument::Compact) + "\n");
  QElapsedTimer timer;
  timer.start();
  // Whether or not the running instance answers in time, this process ends.
  while (socket.state() == QLocalSocket::ConnectedState && timer.elapsed() < kHandOverTimeoutMs) {
    socket.waitForBytesWritten(100);
    if (socket.canReadLine() || socket.waitForReadyRead(100)) {
      if (socket.canReadLine()) break;
    }
  }
  socket.disconnectFromServer();
  return true;
}

bool SingleInstance::listen(QString* error) {
  if (!fits(path_)) {
    if (error)
      *error = QStringLiteral("the socket path %1 is %2 bytes long, and a Unix socket allows at most %3; "
                              "set XDG_RUNTIME_DIR or TMPDIR to a shorter folder")
                   .arg(path_)
                   .arg(path_.toLocal8Bit().size())
                   .arg(kMaxSocketPathBytes);
    return false;
  }
  if (server_.listen(path_)) return true;
  if (server_.serverError() == QAbstractSocket::AddressInUseError) {
    // Nobody answered the connection attempt: the socket file is left over from a crash.
    QLocalServer::removeServer(path_);
    if (server_.listen(path_)) return true;
  }
  // Qt's own text names only its function ("QLocalServer::listen: ..."); say where and why.
  if (error) *error = QStringLiteral("could not listen on %1: %2").arg(path_, listen_failure_text(server_));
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
      if (socket->bytesAvailable() > kMaxMessageBytes && !socket->canReadLine()) {
        socket->abort();
        return;
      }
      if (!socket->canReadLine()) return;
      const QByteArray line = socket->readLine(kMaxMessageBytes);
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
