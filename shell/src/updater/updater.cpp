#include "updater/updater.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>

#include "updater/minisign.h"

namespace rozeviz::updater {
namespace {

struct Answer {
  int status = 0;
  QByteArray body;
};

QNetworkRequest request_for(const std::string& url, const UpdaterConfig& config) {
  QNetworkRequest req(QUrl(QString::fromStdString(url)));
  req.setTransferTimeout(config.stall_timeout_ms);
  // The package's length must be the bytes on the wire: no transparent decompression.
  req.setRawHeader("Accept-Encoding", "identity");
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  return req;
}

std::string reply_error(QNetworkReply* reply, const UpdaterConfig& config) {
  // Qt ends a request whose transfer timeout ran out as cancelled; nothing else here cancels
  // one without saying why first.
  if (reply->error() == QNetworkReply::TimeoutError || reply->error() == QNetworkReply::OperationCanceledError)
    return "the update server sent nothing for " + std::to_string((config.stall_timeout_ms + 999) / 1000) + " s";
  return reply->errorString().toStdString();
}

}  // namespace

std::string progress_json(std::uint64_t downloaded, std::optional<std::uint64_t> total) {
  return "{\"downloaded\":" + std::to_string(downloaded) +
         ",\"total\":" + (total ? std::to_string(*total) : std::string("null")) + "}";
}

std::expected<std::optional<Release>, std::string> check_for_update(const UpdaterConfig& config) {
  std::string url = config.endpoint;
  const std::string placeholder = "{{current_version}}";
  if (auto at = url.find(placeholder); at != std::string::npos)
    url.replace(at, placeholder.size(), QUrl::toPercentEncoding(QString::fromStdString(config.current_version)).toStdString());

  QNetworkAccessManager net;
  QEventLoop loop;
  std::unique_ptr<QNetworkReply> reply(net.get(request_for(url, config)));
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status == 204) return std::nullopt;
  if (reply->error() != QNetworkReply::NoError && status == 0) return std::unexpected(reply_error(reply.get(), config));
  if (status != 200) return std::unexpected("the update server answered with status " + std::to_string(status));
  const QByteArray body = reply->readAll();
  auto release = parse_manifest(std::string_view(body.constData(), static_cast<size_t>(body.size())));
  if (!release) return std::unexpected(release.error());
  auto newer = is_newer(release->version, config.current_version);
  if (!newer) return std::unexpected(newer.error());
  if (!*newer) return std::nullopt;
  return *release;
}

std::expected<std::vector<std::uint8_t>, std::string> download_and_verify(const UpdaterConfig& config,
                                                                          const Release& release,
                                                                          const ChunkFn& on_chunk) {
  auto key = parse_public_key_base64(config.pubkey_base64);
  if (!key) return std::unexpected(key.error());

  QNetworkAccessManager net;
  QEventLoop loop;
  std::unique_ptr<QNetworkReply> reply(net.get(request_for(release.url, config)));
  std::vector<std::uint8_t> package;
  std::optional<std::uint64_t> total;
  bool status_checked = false;
  std::string failure;
  auto take = [&] {
    if (!failure.empty()) return;
    if (!status_checked) {
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (status != 0 && (status < 200 || status > 299)) {
        failure = "Download request failed with status: " + std::to_string(status);
        reply->abort();
        return;
      }
      status_checked = true;
      bool ok = false;
      const QVariant len = reply->header(QNetworkRequest::ContentLengthHeader);
      const qlonglong n = len.toLongLong(&ok);
      if (len.isValid() && ok && n >= 0) total = static_cast<std::uint64_t>(n);
    }
    const QByteArray chunk = reply->readAll();
    if (chunk.isEmpty()) return;
    on_chunk(static_cast<std::uint64_t>(chunk.size()), total);
    package.insert(package.end(), chunk.begin(), chunk.end());
  };
  QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, take);
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  if (failure.empty()) take();
  if (!failure.empty()) return std::unexpected(failure);
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status != 0 && (status < 200 || status > 299))
    return std::unexpected("Download request failed with status: " + std::to_string(status));
  if (reply->error() != QNetworkReply::NoError) return std::unexpected(reply_error(reply.get(), config));
  if (auto v = verify_minisign(*key, release.signature, package); !v) return std::unexpected(v.error());
  return package;
}

std::expected<bool, std::string> run_install_update(const std::expected<UpdaterConfig, std::string>& config,
                                                    const InstallSteps& steps) {
  if (!config) return std::unexpected(config.error());
  auto release = check_for_update(*config);
  if (!release) return std::unexpected("Could not check for updates: " + release.error());
  if (!*release) return false;
  std::uint64_t downloaded = 0;
  auto package = download_and_verify(*config, **release,
                                     [&](std::uint64_t length, std::optional<std::uint64_t> total) {
                                       downloaded += length;
                                       steps.on_progress(progress_json(downloaded, total));
                                     });
  if (!package) return std::unexpected("Could not install the update: " + package.error());
  if (auto r = steps.install(**release, *package); !r) return std::unexpected("Could not install the update: " + r.error());
  steps.restart();
  return true;
}

}  // namespace rozeviz::updater
