/*
 * Runs each credential store call as a job on one worker thread, while the caller waits no longer
 * than the limit. run() queues a Call that caller and worker share; loop() takes it off and runs
 * its job, which stores the result and calls deliver(). Under the Call's own mutex either done or
 * abandoned gets set, not both, so the two sides agree on whether the answer arrived in time. A
 * write uses that outcome to decide whether to put the earlier entry back.
 */
#include "platform/bounded_store.h"

namespace rozeviz::platform {
namespace {

void wipe_found(std::expected<std::optional<std::string>, std::string>& found) {
  if (found && *found) wipe(**found);
}

}  // namespace

// Held through shared_ptr by both sides, so a late job still has a valid object after its caller
// returned. The worker fills found or written before deliver(), and the caller reads them only
// once done is set, so they need no lock of their own.
struct BoundedStore::Call {
  std::function<void(Call&)> job;
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  bool abandoned = false;
  std::expected<std::optional<std::string>, std::string> found{std::nullopt};
  std::expected<void, std::string> written;

  bool caller_gone() {
    std::lock_guard lock(mutex);
    return abandoned;
  }
  // Hands the answer over; false when the caller already stopped waiting.
  bool deliver() {
    std::lock_guard lock(mutex);
    if (abandoned) return false;
    done = true;
    answered.notify_all();
    return true;
  }
};

// thread_ is the last member declared, so the queue, mutex and flag exist before loop() starts
// using them.
BoundedStore::BoundedStore(std::unique_ptr<SecretStore> inner, std::chrono::milliseconds limit)
    : inner_(std::move(inner)), limit_(limit), thread_([this] { loop(); }) {}

BoundedStore::~BoundedStore() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void BoundedStore::loop() {
  for (;;) {
    std::shared_ptr<Call> call;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Tests the queue rather than stopping_, so calls queued before the destructor ran are still
      // taken off first.
      if (queue_.empty()) return;
      call = std::move(queue_.front());
      queue_.pop_front();
    }
    // A call nobody waits for any more is never sent to the store.
    if (!call->caller_gone()) call->job(*call);
    call->job = nullptr;  // drops the secret's copy now, not when the caller lets go
  }
}

bool BoundedStore::run(const std::shared_ptr<Call>& call) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(call);
  }
  wake_.notify_all();
  std::unique_lock lock(call->mutex);
  // The wait rechecks done under the lock at the limit; abandoned is set before that lock is
  // released, so a later deliver() returns false.
  if (call->answered.wait_for(lock, limit_, [&] { return call->done; })) return true;
  call->abandoned = true;
  return false;
}

std::expected<std::optional<std::string>, std::string> BoundedStore::get(std::string_view account) {
  auto call = std::make_shared<Call>();
  call->job = [this, account = std::string(account)](Call& c) {
    c.found = inner_->get(account);
    if (!c.deliver()) wipe_found(c.found);
  };
  if (!run(call)) return std::unexpected(kStoreDidNotFinish);
  return std::move(call->found);
}

namespace {

// Puts back what a late write replaced: the earlier value, or no entry.
void restore(SecretStore& store, const std::string& account, std::optional<std::string>& earlier) {
  if (earlier)
    (void)store.set(account, *earlier);
  else
    (void)store.remove(account);
}

// The secret copy a job holds, wiped when the job is dropped.
struct SecretCopy {
  std::string bytes;
  explicit SecretCopy(std::string_view v) : bytes(v) {}
  SecretCopy(const SecretCopy&) = delete;
  ~SecretCopy() { wipe(bytes); }
};

}  // namespace

std::expected<void, std::string> BoundedStore::write(std::string_view account, WriteOp op) {
  auto call = std::make_shared<Call>();
  call->job = [this, account = std::string(account), op = std::move(op)](Call& c) {
    // Without a readable earlier entry a late write could not be undone, so a failed read ends the
    // job before anything changes.
    auto earlier = inner_->get(account);
    if (!earlier) {
      c.written = std::unexpected(earlier.error());
      c.deliver();
      return;
    }
    // The read may have outlasted the limit; stopping here leaves nothing to undo.
    if (c.caller_gone()) {
      wipe_found(earlier);
      return;
    }
    c.written = op(*inner_, account);
    const bool landed = c.written.has_value();
    // Runs before the worker takes the next job, so later calls see the entry already put back.
    if (!c.deliver() && landed) restore(*inner_, account, *earlier);
    wipe_found(earlier);
  };
  if (!run(call)) return std::unexpected(kStoreDidNotFinish);
  return call->written;
}

std::expected<void, std::string> BoundedStore::set(std::string_view account, std::string_view value) {
  // std::function needs a copyable callable and SecretCopy is not, so the lambda shares one copy.
  auto secret = std::make_shared<SecretCopy>(value);
  return write(account, [secret](SecretStore& store, const std::string& acc) { return store.set(acc, secret->bytes); });
}

std::expected<void, std::string> BoundedStore::remove(std::string_view account) {
  return write(account, [](SecretStore& store, const std::string& acc) { return store.remove(acc); });
}

}  // namespace rozeviz::platform
