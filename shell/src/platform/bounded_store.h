// A credential store whose calls answer within a time limit, without letting a call that
// answered "did not finish" change anything later. The system's store can wait on its
// user indefinitely (a locked keyring asks to be unlocked), and its calls cannot be
// cancelled once sent, so:
//   - calls run one at a time, in order, on one thread of this store's own; a caller waits
//     at most the time limit, and a later call waits behind an earlier one that is still
//     running, so nothing overlaps a late job;
//   - a set or remove first reads the entry it replaces; when it lands only after its
//     caller was told it did not finish, the entry read before is put back (or removed
//     again), so a failed set or remove leaves the earlier entry as it was;
//   - a call whose caller gave up before it started is never sent.
// The secret's copy held for the job is wiped when the job ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/secret_store.h"

namespace rozeviz::platform {

// The sentence when a store call ended without an answer: its usual cause on a desktop
// is a locked keyring waiting for its password.
inline constexpr char kStoreDidNotFinish[] =
    "The secure store call did not finish. The keyring may be locked: unlock it and try again.";

class BoundedStore final : public SecretStore {
 public:
  BoundedStore(std::unique_ptr<SecretStore> inner, std::chrono::milliseconds limit);
  ~BoundedStore() override;  // waits for the job in progress

  std::expected<std::optional<std::string>, std::string> get(std::string_view account) override;
  std::expected<void, std::string> set(std::string_view account, std::string_view value) override;
  std::expected<void, std::string> remove(std::string_view account) override;

 private:
  struct Call;
  using WriteOp = std::function<std::expected<void, std::string>(SecretStore&, const std::string& account)>;
  // Queues the call for the store's thread; false when the caller stopped waiting first.
  bool run(const std::shared_ptr<Call>& call);
  // A set or remove, undone when it lands after its caller stopped waiting.
  std::expected<void, std::string> write(std::string_view account, WriteOp op);
  void loop();

  std::unique_ptr<SecretStore> inner_;
  std::chrono::milliseconds limit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Call>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace rozeviz::platform
