/*
 * Answers page requests on a custom URL scheme from a table of assets. Registration fixes the
 * scheme's syntax and flags; after that, each request is checked for host and method, resolved to
 * a body and content type, and answered through a buffer. A request that fails a step ends there
 * with an error code.
 */
#include "core/page_scheme.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "core/app_config.h"
#include "core/asset_table.h"

namespace rozeviz {

void register_page_scheme() {
  QWebEngineUrlScheme scheme(kPageScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                  QWebEngineUrlScheme::LocalAccessAllowed);
  QWebEngineUrlScheme::registerScheme(scheme);
}

PageSchemeHandler::PageSchemeHandler(const assets::AssetTable& table, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), table_(table) {}

void PageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (url.host() != QLatin1String(kPageHost) || job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  // The path as the page asked for it: resolution does its own percent-decoding.
  const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
  auto served = assets::resolve_request(table_, std::string_view(path.constData(), path.size()));
  if (!served) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // The job is the buffer's parent: the reply is read after this function returns, and the buffer
  // is freed with the job.
  auto* buffer = new QBuffer(job);
  // setData copies the bytes, so served may go out of scope.
  buffer->setData(reinterpret_cast<const char*>(served->body.data()),
                  static_cast<qsizetype>(served->body.size()));
  buffer->open(QIODevice::ReadOnly);
  const QByteArray mime(served->content_type.data(), static_cast<qsizetype>(served->content_type.size()));
  job->reply(mime, buffer);
}

}  // namespace rozeviz
