/*
 * Reads, writes and deletes keyring secrets by turning qtkeychain's asynchronous jobs into
 * blocking calls. Each KeyringStore method checks the sizes with check_entry, then calls run_job,
 * which posts the work to the one shared KeychainThread and waits on a future for the JobAnswer.
 * Library errors become message texts through failure_text, but get and remove treat a missing
 * entry as a normal result.
 */
#include "platform/linux/keyring_store.h"

#include <QByteArray>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <future>
#include <memory>
#include <mutex>

namespace rozeviz::platform {
namespace {

// qtkeychain queues its jobs in one executor object: they all run on one long-lived
// thread with its own event loop, so no job ever waits on a thread of the worker pool
// that has since ended, and the callers (worker threads) only wait for the answer.
class KeychainThread {
 public:
  static KeychainThread& instance() {
    // Initialization of a local static is thread-safe, so workers racing on the first call still
    // get one thread. Never deleting it also avoids destroying a QThread that is still running,
    // which Qt treats as fatal.
    static KeychainThread* t = new KeychainThread;  // lives until the process ends
    return *t;
  }
  QObject* context() const { return context_; }

 private:
  KeychainThread() {
    thread_.setObjectName(QStringLiteral("keychain"));
    thread_.start();
    context_ = new QObject;
    // Slots and queued calls run on the thread an object lives in, so this move is what brings the
    // lambdas of run_job onto the keychain thread.
    context_->moveToThread(&thread_);
  }
  QThread thread_;
  QObject* context_ = nullptr;
};

struct JobAnswer {
  // Starts as a failure, so an answer nobody filled in cannot pass for success.
  QKeychain::Error error = QKeychain::OtherError;
  QByteArray data;
};

void wipe(QByteArray& bytes) {
  if (bytes.isEmpty()) return;
  // data() detaches first, so this copy is the one wiped.
  platform::wipe_memory(bytes.data(), static_cast<std::size_t>(bytes.size()));
  bytes.clear();
}

enum class Op { Read, Write, Delete };

// Blocks the caller until the job answers or the timeout passes. It must not be called on the
// keychain thread itself, which would then wait for a job that only its own event loop can run. A
// timeout does not cancel the job: a write reported as unfinished may still reach the keyring
// later.
std::expected<JobAnswer, std::string> run_job(const std::string& service, std::string_view account, Op op,
                                              std::string_view value, std::chrono::milliseconds timeout) {
  // Shared with the lambdas because a late job may answer after this function has returned.
  auto promise = std::make_shared<std::promise<JobAnswer>>();
  auto future = promise->get_future();
  const QString svc = QString::fromStdString(service);
  const QString key = QString::fromUtf8(account.data(), static_cast<qsizetype>(account.size()));
  // An owned copy, since the caller's view may be gone by the time the queued lambda runs.
  auto bytes = std::make_shared<QByteArray>(value.data(), static_cast<qsizetype>(value.size()));
  const bool queued = QMetaObject::invokeMethod(
      KeychainThread::instance().context(),
      [svc, key, op, bytes, promise] {
        QKeychain::Job* job = nullptr;
        if (op == Op::Read) job = new QKeychain::ReadPasswordJob(svc);
        if (op == Op::Write) {
          auto* w = new QKeychain::WritePasswordJob(svc);
          w->setBinaryData(*bytes);
          job = w;
        }
        if (op == Op::Delete) job = new QKeychain::DeletePasswordJob(svc);
        // Only after setBinaryData has taken the value. QByteArray shares its buffer between
        // copies, and the detach in wipe keeps the job's bytes from being zeroed with ours.
        wipe(*bytes);
        job->setAutoDelete(false);
        job->setInsecureFallback(false);
        job->setKey(key);
        // Runs on the keychain thread, where the job lives. The job is still emitting its signal
        // here, so it is released with deleteLater instead of a direct delete.
        QObject::connect(job, &QKeychain::Job::finished, job, [promise](QKeychain::Job* j) {
          JobAnswer answer{j->error(), {}};
          if (auto* r = qobject_cast<QKeychain::ReadPasswordJob*>(j); r && j->error() == QKeychain::NoError)
            answer.data = r->binaryData();
          promise->set_value(std::move(answer));
          j->deleteLater();
        });
        job->start();
      },
      Qt::QueuedConnection);
  // The lambda will not run in this case, so the secret has to be wiped here.
  if (!queued) {
    wipe(*bytes);
    return std::unexpected(kStoreDidNotFinish);
  }
  // kForever is the largest millisecond count; adding it to the current time in wait_for could
  // overflow, so it takes the untimed wait.
  if (timeout == KeyringStore::kForever)
    future.wait();
  else if (future.wait_for(timeout) != std::future_status::ready)
    return std::unexpected(kStoreDidNotFinish);
  return future.get();
}

std::string failure_text(QKeychain::Error error) {
  switch (error) {
    case QKeychain::NoBackendAvailable:
      return store_error_message(StoreFailure::NoStorageAccess);
    // A locked keyring that cannot be unlocked here, or the service failing.
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::OtherError:
      return store_error_message(StoreFailure::PlatformFailure);
    case QKeychain::EntryNotFound:
      return store_error_message(StoreFailure::NoEntry);
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::NotImplemented:
    case QKeychain::NoError:
      break;
  }
  return store_error_message(StoreFailure::Other);
}

}  // namespace

// The two names and one separator count together: a 513-byte account with a 32253-byte service
// gives 32767 and passes, one more service byte is refused.
std::optional<StoreFailure> check_entry(std::string_view service, std::string_view account, std::size_t value_bytes) {
  const std::size_t target = account.size() + 1 + service.size();
  if (account.size() > 513 || target == 0 || target > 32767 || value_bytes > kMaxSecretBytes)
    return StoreFailure::BadAttribute;
  return std::nullopt;
}

// An empty optional means there is no such entry, while a stored empty value comes back as an
// empty string.
std::expected<std::optional<std::string>, std::string> KeyringStore::get(std::string_view account) {
  if (auto bad = check_entry(service_, account, 0)) return std::unexpected(store_error_message(*bad));
  auto answer = run_job(service_, account, Op::Read, {}, timeout_);
  if (!answer) return std::unexpected(answer.error());
  if (answer->error == QKeychain::EntryNotFound) return std::optional<std::string>{};
  if (answer->error != QKeychain::NoError) return std::unexpected(failure_text(answer->error));
  // Built from pointer and length, so zero bytes inside the secret survive.
  std::optional<std::string> out{std::string(answer->data.constData(), static_cast<std::size_t>(answer->data.size()))};
  wipe(answer->data);
  return out;
}

std::expected<void, std::string> KeyringStore::set(std::string_view account, std::string_view value) {
  if (auto bad = check_entry(service_, account, value.size())) return std::unexpected(store_error_message(*bad));
  auto answer = run_job(service_, account, Op::Write, value, timeout_);
  if (!answer) return std::unexpected(answer.error());
  if (answer->error != QKeychain::NoError) return std::unexpected(failure_text(answer->error));
  return {};
}

std::expected<void, std::string> KeyringStore::remove(std::string_view account) {
  if (auto bad = check_entry(service_, account, 0)) return std::unexpected(store_error_message(*bad));
  auto answer = run_job(service_, account, Op::Delete, {}, timeout_);
  if (!answer) return std::unexpected(answer.error());
  // Removing an entry that is not there succeeds, so a repeated remove is harmless.
  if (answer->error == QKeychain::NoError || answer->error == QKeychain::EntryNotFound) return {};
  return std::unexpected(failure_text(answer->error));
}

}  // namespace rozeviz::platform
