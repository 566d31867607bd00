/*
 * Encodes, decodes and guards one login record per user in a SecretStore. The *_for functions are
 * the guarded entry points: they check the calling window and the registered user through
 * RcCredentialsAccess, then run the plain get, set or clear operation. A set goes through
 * write_rc_credentials_json and a get through read_stored_credentials, so the two must agree on
 * the keys. User ids are trimmed wherever they are compared or used as a key, so " 7 " and "7"
 * mean the same account. Buffers that held secrets are wiped along the way.
 */
#include "rc_credentials/rc_credentials.h"

#include <algorithm>
#include <array>

#include "core/text_trim.h"

namespace rozeviz {
namespace {

using json::Value;

constexpr std::array<std::string_view, 4> kKeys = {"clientId", "clientSecret", "jwt", "server"};
// Runs parallel to kKeys: index i names the same field in both. The writer, both readers and the
// wiping destructor all walk these tables, so a new field needs an entry in each at the same
// position, and the arrays of four sized by hand elsewhere must grow too.
constexpr std::array<std::string RcCredentials::*, 4> kMembers = {
    &RcCredentials::client_id, &RcCredentials::client_secret, &RcCredentials::jwt, &RcCredentials::server};

constexpr char kNotSignedIn[] = "Not signed in";
constexpr char kAllNeeded[] = "Client ID, Client Secret and JWT are all needed";
constexpr char kCannotEncode[] = "Could not encode the credentials";
constexpr char kTooLong[] =
    "These values are too long to store securely on this computer. Check that you pasted only the JWT and "
    "that the server address is the plain RingCentral one.";
constexpr char kMainOnly[] = "Only the main window may use the stored RingCentral login";

std::optional<std::size_t> key_index(std::string_view key) {
  for (std::size_t i = 0; i < kKeys.size(); ++i)
    if (kKeys[i] == key) return i;
  return std::nullopt;
}

// The kind of a value, never the value itself: the argument may hold a secret.
std::string_view kind_name(const Value& v) {
  switch (v.kind()) {
    case json::Kind::Null: return "null";
    case json::Kind::Bool: return "a boolean";
    case json::Kind::Int:
    case json::Kind::UInt:
    case json::Kind::Float: return "a number";
    case json::Kind::String: return "a string";
    case json::Kind::Array: return "a sequence";
    case json::Kind::Object: return "a map";
  }
  return "a value";
}

std::string wrong_type(const Value& v, std::string_view expected) {
  return "invalid type: " + std::string(kind_name(v)) + ", expected " + std::string(expected);
}

// Decodes each sequence by hand: the lead byte gives the length, and each following byte must be
// 10xxxxxx and adds six bits. 0xC3 0xA9 has length 2 and gives (3 << 6) | 0x29 = 0xE9. A stray
// continuation byte gets length 0 and fails, as does a sequence cut off by the end; an empty
// string passes.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Smallest code point allowed for each length, indexed by len, so that overlong forms fail:
    // 0xC0 0x80 decodes to 0, below the 0x80 needed for two bytes. Surrogates and values above
    // 0x10FFFF fail as well.
    constexpr std::array<std::uint32_t, 5> kMin = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

bool blank(std::string_view s) { return trim_white_space(s).empty(); }

std::string account_for(std::string_view trimmed_id) { return kRcAccountPrefix + std::string(trimmed_id); }

}  // namespace

RcCredentials::~RcCredentials() {
  for (auto member : kMembers) platform::wipe(this->*member);
}

std::expected<std::string, std::string> write_rc_credentials_json(const RcCredentials& c) {
  std::array<std::string, 4> pieces;
  auto wipe_pieces = [&pieces] {
    for (auto& p : pieces) platform::wipe(p);
  };
  // Starts at 2 for the braces; the commas are counted inside the pieces. One-letter values in all
  // four fields give 2 + 14 + 19 + 10 + 13 = 58 bytes, so the reserve below is 128.
  std::size_t total = 2;
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    const std::string& text = c.*kMembers[i];
    if (!valid_utf8(text)) {
      wipe_pieces();
      return std::unexpected(kCannotEncode);
    }
    if (i) pieces[i] += ',';
    json::append_json_string(pieces[i], kKeys[i]);
    pieces[i] += ':';
    json::append_json_string(pieces[i], text);
    total += pieces[i].size();
  }
  // One allocation of the final size, so no reallocation leaves a copy of a secret behind.
  std::string out;
  out.reserve(std::max<std::size_t>(total, 128));
  out += '{';
  for (const auto& p : pieces) out += p;
  out += '}';
  wipe_pieces();
  return out;
}

std::optional<RcCredentials> read_stored_credentials(std::string_view bytes) {
  if (!valid_utf8(bytes)) return std::nullopt;
  auto doc = json::parse(bytes);
  if (!doc) return std::nullopt;
  const Value::Object* obj = doc->get_object();
  if (!obj) return std::nullopt;
  RcCredentials out;
  std::array<bool, 4> seen{};
  for (const json::Member& m : *obj) {
    auto index = key_index(m.key);
    if (!index) continue;
    const std::string* s = m.value.get_string();
    if (!s) return std::nullopt;
    // A key that occurs twice is not an error here: the last value wins, unlike in
    // rc_credentials_from_value.
    out.*kMembers[*index] = *s;
    seen[*index] = true;
  }
  for (bool s : seen)
    if (!s) return std::nullopt;
  // The parsed document holds copies of the secrets too.
  for (json::Member& m : *doc->get_object())
    if (std::string* s = m.value.get_string()) platform::wipe(*s);
  return out;
}

std::expected<RcCredentials, std::string> rc_credentials_from_value(const Value& v) {
  constexpr std::string_view kDesc = "struct RcCredentials";
  RcCredentials out;
  if (const Value::Object* obj = v.get_object()) {
    std::array<bool, 4> seen{};
    for (const json::Member& m : *obj) {
      auto index = key_index(m.key);
      if (!index) continue;
      // Checked before the value's type, so a repeated key is reported as a duplicate even when
      // its second value is not a string.
      if (seen[*index]) return std::unexpected("duplicate field `" + m.key + "`");
      seen[*index] = true;
      const std::string* s = m.value.get_string();
      if (!s) return std::unexpected(wrong_type(m.value, "a string"));
      out.*kMembers[*index] = *s;
    }
    for (std::size_t i = 0; i < kKeys.size(); ++i)
      if (!seen[i]) return std::unexpected("missing field `" + std::string(kKeys[i]) + "`");
    return out;
  }
  // The array form carries no keys, so position alone decides the field: element 2 is the JWT. The
  // length must match exactly before any element is read.
  if (const Value::Array* items = v.get_array()) {
    if (items->size() != kKeys.size())
      return std::unexpected("invalid length " + std::to_string(items->size()) + ", expected " + std::string(kDesc) +
                             " with 4 elements");
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
      const std::string* s = (*items)[i].get_string();
      if (!s) return std::unexpected(wrong_type((*items)[i], "a string"));
      out.*kMembers[i] = *s;
    }
    return out;
  }
  return std::unexpected(wrong_type(v, kDesc));
}

// Three outcomes: an error for a blank id or a store failure, an empty optional for no entry or an
// unreadable one, and otherwise the record.
std::expected<std::optional<RcCredentials>, std::string> get_credentials(platform::SecretStore& store,
                                                                          std::string_view user_id) {
  const auto id = trim_white_space(user_id);
  if (id.empty()) return std::unexpected(kNotSignedIn);
  auto bytes = store.get(account_for(id));
  if (!bytes) return std::unexpected(bytes.error());
  if (!*bytes) return std::optional<RcCredentials>{};
  // A damaged entry reads as no entry; the next store overwrites it.
  auto record = read_stored_credentials(**bytes);
  // The record holds its own copies by now, so the raw bytes can be overwritten.
  platform::wipe(**bytes);
  return record;
}

// The order of checks decides which sentence the user sees: blank fields, then encoding, size,
// user id and check_user. The server may be blank. Nothing reaches the store until all of them
// pass.
std::expected<void, std::string> set_credentials(platform::SecretStore& store, std::string_view user_id,
                                                 const RcCredentials& credentials, const UserCheck& check_user) {
  if (blank(credentials.client_id) || blank(credentials.client_secret) || blank(credentials.jwt))
    return std::unexpected(kAllNeeded);
  auto encoded = write_rc_credentials_json(credentials);
  if (!encoded) return std::unexpected(encoded.error());
  // Overwrites the encoded text on each way out from here on, the early returns and the store's
  // own result included.
  struct Wipe {
    std::string& s;
    ~Wipe() { platform::wipe(s); }
  } wipe_encoded{*encoded};
  if (encoded->size() > platform::kMaxSecretBytes) return std::unexpected(kTooLong);
  const auto id = trim_white_space(user_id);
  if (id.empty()) return std::unexpected(kNotSignedIn);
  if (check_user)
    if (auto ok = check_user(); !ok) return std::unexpected(ok.error());
  return store.set(account_for(id), *encoded);
}

std::expected<void, std::string> clear_credentials(platform::SecretStore& store, std::string_view user_id) {
  const auto id = trim_white_space(user_id);
  if (id.empty()) return std::unexpected(kNotSignedIn);
  return store.remove(account_for(id));
}

// A blank id counts as signed out, so registered_ is either none or a trimmed, non-empty id, which
// check_user relies on when it compares.
void RcCredentialsAccess::register_user(std::optional<std::string> user_id) {
  std::lock_guard lock(mutex_);
  if (user_id && trim_white_space(*user_id).empty()) user_id.reset();
  registered_ = user_id ? std::optional<std::string>(std::string(trim_white_space(*user_id))) : std::nullopt;
}

std::expected<void, std::string> RcCredentialsAccess::check_window(std::string_view caller) const {
  if (caller != "main") return std::unexpected(kMainOnly);
  return {};
}

std::expected<void, std::string> RcCredentialsAccess::check_user(std::string_view user_id) const {
  const auto id = trim_white_space(user_id);
  std::lock_guard lock(mutex_);
  if (id.empty() || !registered_ || *registered_ != id) return std::unexpected(kNotSignedIn);
  return {};
}

// Creates the account's mutex on first use and hands out the same one afterwards. mutex_ guards
// only the map lookup and is released on return, so waiting for one account does not block others,
// and check_user can take mutex_ while the account's lock is held.
std::shared_ptr<std::mutex> RcCredentialsAccess::account_lock(std::string_view user_id) {
  std::lock_guard lock(mutex_);
  auto& slot = locks_[std::string(trim_white_space(user_id))];
  if (!slot) slot = std::make_shared<std::mutex>();
  return slot;
}

std::expected<std::optional<RcCredentials>, std::string> get_credentials_for(
    RcCredentialsAccess& access, platform::SecretStore& store, std::string_view caller, std::string_view user_id) {
  if (auto ok = access.check_window(caller); !ok) return std::unexpected(ok.error());
  // A blank id skips this check because get_credentials refuses it itself, with the same sentence.
  if (!trim_white_space(user_id).empty())
    if (auto ok = access.check_user(user_id); !ok) return std::unexpected(ok.error());
  return get_credentials(store, user_id);
}

std::expected<void, std::string> set_credentials_for(RcCredentialsAccess& access, platform::SecretStore& store,
                                                     std::string_view caller, std::string_view user_id,
                                                     const RcCredentials& credentials) {
  if (auto ok = access.check_window(caller); !ok) return std::unexpected(ok.error());
  auto lock = access.account_lock(user_id);
  // Declared after `lock`, so the mutex is released before the shared pointer that keeps it alive
  // goes away.
  std::lock_guard guard(*lock);
  // The user check runs inside set_credentials, with the account lock already held. A sign-out
  // that happens while this call waits for the lock is therefore still noticed before anything is
  // written.
  return set_credentials(store, user_id, credentials, [&] { return access.check_user(user_id); });
}

std::expected<void, std::string> clear_credentials_for(RcCredentialsAccess& access, platform::SecretStore& store,
                                                       std::string_view caller, std::string_view user_id) {
  if (auto ok = access.check_window(caller); !ok) return std::unexpected(ok.error());
  if (!trim_white_space(user_id).empty())
    if (auto ok = access.check_user(user_id); !ok) return std::unexpected(ok.error());
  auto lock = access.account_lock(user_id);
  std::lock_guard guard(*lock);
  return clear_credentials(store, user_id);
}

}  // namespace rozeviz
