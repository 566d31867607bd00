/*
 * Checks that BoundedStore answers within its limit when the store it wraps hangs, and that a call
 * given up on leaves no trace. HeldStore blocks calls on demand in front of a plain in-memory
 * store. A test holds it, lets a call time out, releases it, and then reads through the same
 * BoundedStore, which waits for the leftover work before answering. The count of writes that
 * reached HeldStore separates a write that was undone from one that was never sent.
 */
#include "platform/bounded_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

#include "platform/memory_secret_store.h"
#include "rc_credentials/rc_credentials.h"

namespace rozeviz::platform {
namespace {

// A store in memory whose calls can be held, as a locked keyring holds them until the
// user unlocks it.
class HeldStore final : public SecretStore {
 public:
  // Keeps a reference, so the entries must outlive this store. Tests can then seed and inspect
  // them without passing the hold.
  explicit HeldStore(MemorySecretStore& entries) : entries_(entries) {}

  std::expected<std::optional<std::string>, std::string> get(std::string_view account) override {
    wait_if_held(hold_reads_);
    return entries_.get(account);
  }
  std::expected<void, std::string> set(std::string_view account, std::string_view value) override {
    // Counted before the wait, so a write that is still blocked already shows as sent.
    ++writes_;
    wait_if_held(hold_writes_);
    return entries_.set(account, value);
  }
  std::expected<void, std::string> remove(std::string_view account) override {
    ++writes_;
    wait_if_held(hold_writes_);
    return entries_.remove(account);
  }

  // With false, reads go through while writes block, which lets a write get past the read that
  // precedes it.
  void hold(bool reads_too) {
    std::lock_guard lock(mutex_);
    hold_writes_ = true;
    hold_reads_ = reads_too;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      hold_writes_ = hold_reads_ = false;
    }
    // Notified after the lock is dropped, so that woken threads can take the mutex at once.
    changed_.notify_all();
  }
  int writes() const { return writes_; }

 private:
  // The flag comes by reference because the condition reads it again under the mutex at each
  // wake-up. A copy would keep its old value and the wait would never end.
  void wait_if_held(const bool& flag) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !flag; });
  }
  MemorySecretStore& entries_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool hold_writes_ = false;
  bool hold_reads_ = false;
  std::atomic<int> writes_ = 0;
};

// The entries are declared before the store, and members are destroyed in reverse order, so the
// wrapped store never refers to entries that are already gone.
struct Fixture {
  MemorySecretStore entries;
  HeldStore* held = nullptr;
  std::unique_ptr<BoundedStore> store;

  explicit Fixture(std::chrono::milliseconds limit) {
    auto inner = std::make_unique<HeldStore>(entries);
    // Taken before the move, which leaves inner empty. The pointer does not own the store.
    held = inner.get();
    store = std::make_unique<BoundedStore>(std::move(inner), limit);
  }
};

// A write held past its caller's limit and let through afterwards: what the entry holds
// once the store has settled. The limit must outlast the read that comes before the
// write, so on a busy machine it grows until the write was really sent.
template <typename Op>
std::optional<std::string> entry_after_a_late_write(const std::optional<std::string>& earlier, Op op) {
  for (auto limit : {std::chrono::milliseconds(50), std::chrono::milliseconds(500), std::chrono::milliseconds(5000),
                     std::chrono::milliseconds(60000)}) {
    Fixture f(limit);
    // Seeded directly in the entries, so it does not add to the write count.
    if (earlier) f.entries.entries["acct"] = *earlier;
    f.held->hold(false);
    auto r = op(*f.store);
    EXPECT_EQ(r.has_value() ? std::string("answered") : r.error(), kStoreDidNotFinish);
    f.held->release();
    // Runs only after the late job (and its undo): the next call waits for it.
    auto now = f.store->get("acct");
    EXPECT_TRUE(now);
    // A count of zero means the limit ran out during the read, so this round proves nothing about
    // undoing and the next, longer limit is tried.
    if (f.held->writes() > 0) return now ? *now : std::nullopt;
  }
  ADD_FAILURE() << "the write was never sent";
  return std::nullopt;
}

TEST(BoundedStore, AnswersLikeTheStoreItWraps) {
  // Long enough that the limit plays no part here.
  Fixture f(std::chrono::minutes(5));
  ASSERT_TRUE(f.store->set("a", "one"));
  EXPECT_EQ(f.store->get("a").value(), std::optional<std::string>("one"));
  ASSERT_TRUE(f.store->remove("a"));
  EXPECT_EQ(f.store->get("a").value(), std::nullopt);
  f.entries.failure = StoreFailure::PlatformFailure;
  EXPECT_EQ(f.store->set("a", "two").error(), store_error_message(StoreFailure::PlatformFailure));
}

// Undoing depends on what was there before: a replaced or removed value is put back, and an entry
// that did not exist is removed again.
TEST(BoundedStore, AWriteThatLandsAfterItsCallerGaveUpIsUndone) {
  auto set_later = [](SecretStore& s) { return s.set("acct", "later"); };
  auto remove = [](SecretStore& s) { return s.remove("acct"); };
  EXPECT_EQ(entry_after_a_late_write("earlier", set_later), std::optional<std::string>("earlier"));
  EXPECT_EQ(entry_after_a_late_write(std::nullopt, set_later), std::nullopt);
  EXPECT_EQ(entry_after_a_late_write("kept", remove), std::optional<std::string>("kept"));
}

TEST(BoundedStore, CallsWhoseCallerGaveUpBeforeTheyRanAreNeverSent) {
  Fixture f(std::chrono::milliseconds(50));
  f.entries.entries["acct"] = "earlier";
  f.held->hold(true);  // even the reads wait, as for a keyring waiting for its password
  EXPECT_EQ(f.store->set("acct", "first").error(), kStoreDidNotFinish);
  EXPECT_EQ(f.store->set("acct", "second").error(), kStoreDidNotFinish);
  EXPECT_EQ(f.store->get("acct").error(), kStoreDidNotFinish);
  f.held->release();
  EXPECT_EQ(f.store->get("acct").value(), std::optional<std::string>("earlier"));  // after the queue drained
  // Neither set reached the wrapped store, not even to be undone afterwards.
  EXPECT_EQ(f.held->writes(), 0);
}

TEST(BoundedStore, TheStoredLoginSurvivesATimedOutSet) {
  const RcCredentials earlier("id-1", "secret-1", "jwt-1", "https://platform.ringcentral.com");
  const RcCredentials later("id-2", "secret-2", "jwt-2", "https://platform.ringcentral.com");
  // A separate store shows which account name and text set_credentials produces, so the test can
  // plant the same entry without knowing the format.
  MemorySecretStore seed;
  ASSERT_TRUE(set_credentials(seed, "user-1", earlier));
  const std::string stored = seed.entries.begin()->second;
  const std::string account = seed.entries.begin()->first;

  for (auto limit : {std::chrono::milliseconds(50), std::chrono::milliseconds(5000), std::chrono::milliseconds(60000)}) {
    Fixture f(limit);
    f.entries.entries[account] = stored;
    f.held->hold(false);
    auto r = set_credentials(*f.store, "user-1", later);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "The secure store call did not finish. The keyring may be locked: unlock it and try again.");
    f.held->release();
    auto got = get_credentials(*f.store, "user-1");
    ASSERT_TRUE(got && *got);
    // Compares the whole login, so a mix of old and new fields would fail too.
    EXPECT_EQ(**got, earlier);
    if (f.held->writes() > 0) return;
  }
  FAIL() << "the write was never sent";
}

}  // namespace
}  // namespace rozeviz::platform
