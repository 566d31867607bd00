// What the link commands agree to open. Each check looks at the whole text, byte by
// byte: nothing a page sends reaches the system's handler unless it is one of these.
#pragma once

#include <string>
#include <string_view>

namespace rozeviz::commands {

// base + "/storage/v1/object/public/legal/"
std::string legal_prefix(std::string_view backend_base_url);

// The prefix alone, or the prefix followed by one plain file name (letters, digits,
// ".", "_", "-"; no ".."), so no path or query can reach another page of the host.
bool is_legal_url(std::string_view url, std::string_view backend_base_url) noexcept;

// Exactly the setup guide's address, byte for byte.
bool is_rc_guide_url(std::string_view url, std::string_view guide_url) noexcept;

// Exactly 12 ASCII letters or digits.
bool is_store_product_id(std::string_view id) noexcept;
std::string store_page_url(std::string_view product_id);

// "https://t.me/" + bot name (5–32 of A-Z a-z 0-9 _) + "?start=" + payload (1–64 of A-Z a-z 0-9 _ -).
bool is_telegram_link(std::string_view url) noexcept;

}  // namespace rozeviz::commands
