/*
 * Passes URLs to the desktop's handler through two public entry points, each with its own gate:
 * open_url checks the scheme, open_store_url a fixed prefix. Both end in hand_to_system.
 */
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

namespace {

// Checks validity only, not the scheme, so a caller has to apply its own gate before this.
std::expected<void, std::string> hand_to_system(std::string_view url) {
  const QUrl u(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
  if (!u.isValid()) return std::unexpected(std::string("the address is not a valid URL"));
  if (!QDesktopServices::openUrl(u)) return std::unexpected(std::string("no application on this computer opens it"));
  return {};
}

}  // namespace

std::expected<void, std::string> open_url(std::string_view url) {
  if (!url_scheme_allowed(url)) return std::unexpected(std::string("only web, mail and phone links are opened"));
  return hand_to_system(url);
}

std::expected<void, std::string> open_store_url(std::string_view url) {
  if (!std::string_view(url).starts_with("ms-windows-store://pdp/?productid="))
    return std::unexpected(std::string("not a Store product page"));
  return hand_to_system(url);
}

}  // namespace rozeviz::platform
