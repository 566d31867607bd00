// Hands a URL to the system's handler without waiting. Only mailto, tel, http and https
// are ever opened: nothing a page sends reaches a shell or a command line.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace rozeviz::platform {

bool url_scheme_allowed(std::string_view url) noexcept;
std::expected<void, std::string> open_url(std::string_view url);
// The Store product page; its scheme is opened only through this call.
std::expected<void, std::string> open_store_url(std::string_view url);

}  // namespace rozeviz::platform
