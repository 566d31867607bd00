/*
 * Checks addresses and product ids against fixed patterns, and builds the legal prefix and the
 * store address. Characters are tested as plain ASCII, and is_legal_url takes its prefix from
 * legal_prefix, so the two cannot drift apart.
 */
#include "core/commands/link_rules.h"

#include <algorithm>

namespace rozeviz::commands {
namespace {

constexpr bool ascii_alnum(char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

template <typename Pred>
bool all_of(std::string_view s, Pred p) {
  return std::ranges::all_of(s, p);
}

}  // namespace

std::string legal_prefix(std::string_view backend_base_url) {
  // Trailing slashes go first, so a base with or without them gives the same prefix, with a single
  // slash before "storage".
  std::string prefix(backend_base_url);
  while (prefix.ends_with('/')) prefix.pop_back();
  return prefix + "/storage/v1/object/public/legal/";
}

bool is_legal_url(std::string_view url, std::string_view backend_base_url) noexcept {
  const std::string prefix = legal_prefix(backend_base_url);
  if (!url.starts_with(prefix)) return false;
  const std::string_view name = url.substr(prefix.size());
  // The dot is an allowed character below, so ".." needs its own test.
  if (name.find("..") != std::string_view::npos) return false;
  return all_of(name, [](char c) { return ascii_alnum(c) || c == '.' || c == '_' || c == '-'; });
}

bool is_rc_guide_url(std::string_view url, std::string_view guide_url) noexcept {
  // Without the first test, an empty guide address would match an empty url.
  return !guide_url.empty() && url == guide_url;
}

bool is_store_product_id(std::string_view id) noexcept {
  return id.size() == 12 && all_of(id, ascii_alnum);
}

std::string store_page_url(std::string_view product_id) {
  return "ms-windows-store://pdp/?productid=" + std::string(product_id);
}

bool is_telegram_link(std::string_view url) noexcept {
  constexpr std::string_view kPrefix = "https://t.me/";
  constexpr std::string_view kStart = "?start=";
  if (!url.starts_with(kPrefix)) return false;
  url.remove_prefix(kPrefix.size());
  // A second "?start=" would stay in the payload and fail there, as "?" is not allowed.
  const auto q = url.find(kStart);
  if (q == std::string_view::npos) return false;
  const std::string_view bot = url.substr(0, q);
  const std::string_view payload = url.substr(q + kStart.size());
  if (bot.size() < 5 || bot.size() > 32) return false;
  if (!all_of(bot, [](char c) { return ascii_alnum(c) || c == '_'; })) return false;
  if (payload.empty() || payload.size() > 64) return false;
  return all_of(payload, [](char c) { return ascii_alnum(c) || c == '_' || c == '-'; });
}

}  // namespace rozeviz::commands
