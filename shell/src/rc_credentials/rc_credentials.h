// A dispatcher's telephony login, kept in the system's credential store under the
// service "rozeviz" and the account "ringcentral:" + the user id, and nowhere else.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json_value.h"
#include "platform/secret_store.h"

namespace rozeviz {

inline constexpr char kRcService[] = "rozeviz";
inline constexpr char kRcAccountPrefix[] = "ringcentral:";

struct RcCredentials {
  std::string client_id;
  std::string client_secret;
  std::string jwt;
  std::string server;

  RcCredentials() = default;
  RcCredentials(std::string id, std::string secret, std::string token, std::string address)
      : client_id(std::move(id)), client_secret(std::move(secret)), jwt(std::move(token)), server(std::move(address)) {}
  RcCredentials(const RcCredentials&) = default;
  RcCredentials(RcCredentials&&) noexcept = default;
  RcCredentials& operator=(const RcCredentials&) = default;
  RcCredentials& operator=(RcCredentials&&) noexcept = default;
  ~RcCredentials();  // the secrets are overwritten, not just released

  bool operator==(const RcCredentials&) const = default;
};

// {"clientId":…,"clientSecret":…,"jwt":…,"server":…}: these four keys in this order, no
// white space. Fails only when a field is not valid UTF-8.
std::expected<std::string, std::string> write_rc_credentials_json(const RcCredentials& c);

// A stored value: an object with the four string keys in any order (others ignored) and
// nothing but white space after it. Anything else, bytes that are not UTF-8 included, is none.
std::optional<RcCredentials> read_stored_credentials(std::string_view bytes);

// The `credentials` argument of rc_credentials_set: the object form (each key required,
// none twice) or a four-element array in field order. Its error never quotes a value.
std::expected<RcCredentials, std::string> rc_credentials_from_value(const json::Value& v);

// The credential operations, each against the store it is given.
std::expected<std::optional<RcCredentials>, std::string> get_credentials(platform::SecretStore& store,
                                                                          std::string_view user_id);
// set_credentials runs `check_user`, when given, right after its own user id check.
using UserCheck = std::function<std::expected<void, std::string>()>;
std::expected<void, std::string> set_credentials(platform::SecretStore& store, std::string_view user_id,
                                                 const RcCredentials& credentials, const UserCheck& check_user = {});
std::expected<void, std::string> clear_credentials(platform::SecretStore& store, std::string_view user_id);

// Who may reach the stored login: only the main window, only for the user its signed-in
// page registered; writes and deletes of one account never overlap.
class RcCredentialsAccess {
 public:
  // The signed-in user's id, or none after sign-out.
  void register_user(std::optional<std::string> user_id);
  // The refusal sentence, or nothing when the call may go on. Checked before anything
  // else for the window; the user id is checked where the operation checks it.
  std::expected<void, std::string> check_window(std::string_view caller) const;
  std::expected<void, std::string> check_user(std::string_view user_id) const;
  // Held across one set or clear of the account.
  std::shared_ptr<std::mutex> account_lock(std::string_view user_id);

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> registered_;
  std::map<std::string, std::shared_ptr<std::mutex>> locks_;
};

// The operations as the commands run them: access checks, then the operation on the store.
std::expected<std::optional<RcCredentials>, std::string> get_credentials_for(
    RcCredentialsAccess& access, platform::SecretStore& store, std::string_view caller, std::string_view user_id);
std::expected<void, std::string> set_credentials_for(RcCredentialsAccess& access, platform::SecretStore& store,
                                                     std::string_view caller, std::string_view user_id,
                                                     const RcCredentials& credentials);
std::expected<void, std::string> clear_credentials_for(RcCredentialsAccess& access, platform::SecretStore& store,
                                                       std::string_view caller, std::string_view user_id);

}  // namespace rozeviz
