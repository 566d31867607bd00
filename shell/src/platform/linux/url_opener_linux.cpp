#include "platform/url_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace rozeviz::platform {

bool url_scheme_allowed(std::string_view url) noexcept {
  const QUrl u(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
  if (!u.isValid()) return false;
  const QString s = u.scheme();
  return s == "http" || s == "https" || s == "mailto" || s == "tel";
}

std::expected<void, std::string> open_url(std::string_view url) {
  if (!url_scheme_allowed(url)) return std::unexpected(std::string("unsupported link"));
  const QUrl u(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
  if (!QDesktopServices::openUrl(u)) return std::unexpected(std::string("no application handles this link"));
  return {};
}

}  // namespace rozeviz::platform
