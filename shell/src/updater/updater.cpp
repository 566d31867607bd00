/*
 * Carries an update from the first question to the restart: run_install_update checks for a
 * release, downloads and verifies its package, installs it and restarts. Both requests go through
 * fetch, which drives one GET on a local event loop and lets the caller's Fetch callbacks judge
 * the status, the redirects and each piece of the body. The package is saved and hashed in one
 * pass, and its signature is checked after the last piece, before the install step sees the file.
 * Failures travel up as sentences.
 */
#include "updater/updater.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "updater/minisign.h"

namespace rozeviz::updater {
namespace {

// What Qt may hold of an answer before we take it: the answer is drained on every
// readyRead, so memory stays at about this whatever the package's size.
constexpr qint64 kReadBuffer = 1 << 20;

// Uses a larger unit only when it divides evenly, so the stated limit is exact: 65536 gives "64
// KiB", but 1500 stays "1500 bytes".
std::string size_text(std::uint64_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

// Whole minutes read as minutes, the rest as seconds rounded up: 60000 gives "1 minute", 90000
// gives "90 s" and 1500 gives "2 s".
std::string duration_text(std::int64_t ms) {
  if (ms >= 60'000 && ms % 60'000 == 0) return std::to_string(ms / 60'000) + (ms == 60'000 ? " minute" : " minutes");
  return std::to_string((ms + 999) / 1000) + " s";
}

QNetworkRequest request_for(const std::string& url, const UpdaterConfig& config) {
  QNetworkRequest req(QUrl(QString::fromStdString(url)));
  // This limit starts over whenever bytes move, so it ends a stalled transfer but not a slow
  // trickle; the timer in fetch bounds the whole request.
  req.setTransferTimeout(config.stall_timeout_ms);
  // The package's length must be the bytes on the wire: no transparent decompression.
  req.setRawHeader("Accept-Encoding", "identity");
  // Each redirect is checked against the address rule before it is followed.
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  return req;
}

std::string reply_error(QNetworkReply* reply, const UpdaterConfig& config) {
  // Qt ends a request whose transfer timeout ran out as cancelled; everything else here that
  // aborts one says why first.
  if (reply->error() == QNetworkReply::TimeoutError || reply->error() == QNetworkReply::OperationCanceledError)
    return "the update server sent nothing for " + duration_text(config.stall_timeout_ms);
  return reply->errorString().toStdString();
}

// One GET, bounded in size and time. `refuse` may end it on the answer's status; `take`
// gets the body a piece at a time (with the announced length) and may end it too.
struct Fetch {
  std::string url;
  // Held against the announced length first, then against the bytes that really arrive.
  std::uint64_t max_bytes = 0;
  std::function<std::string(std::uint64_t announced)> announced_too_large;
  // The sentence for a body that outgrows the limit while it is read, whether or not a length was
  // announced.
  std::string too_large;
  std::string too_slow;
  std::function<std::expected<void, std::string>(const QUrl&)> allow_redirect;
  // Empty lets the status pass; otherwise the text becomes the failure. It can be asked twice for
  // one answer, so it should have no side effects.
  std::function<std::optional<std::string>(int status)> refuse;
  std::function<std::expected<void, std::string>(const QByteArray&, std::optional<std::uint64_t>)> take;
};

// The final status, or the failure's sentence.
std::expected<int, std::string> fetch(const UpdaterConfig& config, const Fetch& f) {
  // The handlers below run on this thread while the loop runs, so the locals they share need no
  // lock. The manager is declared before the reply so that the reply is destroyed first; a manager
  // deletes the replies it still owns.
  QNetworkAccessManager net;
  QEventLoop loop;
  std::unique_ptr<QNetworkReply> reply(net.get(request_for(f.url, config)));
  reply->setReadBufferSize(kReadBuffer);
  std::string failure;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;
  bool head_checked = false;
  // The first reason wins. It is stored before abort(), because aborting emits signals that can
  // enter these handlers again, and they must find the failure already set.
  auto stop = [&](std::string why) {
    if (!failure.empty()) return;
    failure = std::move(why);
    reply->abort();
  };
  // Called on new headers and before each read, but judges the final answer once; head_checked
  // also tells read that the body may be taken.
  auto head = [&] {
    if (head_checked || !failure.empty()) return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0 || (status >= 300 && status < 400)) return;  // no answer yet, or one being followed
    head_checked = true;
    if (auto refused = f.refuse(status)) return stop(*refused);
    bool ok = false;
    const QVariant len = reply->header(QNetworkRequest::ContentLengthHeader);
    const qlonglong n = len.toLongLong(&ok);
    // Without a valid length `total` stays empty, and the running count in read is the only size
    // limit.
    if (len.isValid() && ok && n >= 0) total = static_cast<std::uint64_t>(n);
    // Refused before a byte of the body is read.
    if (total && *total > f.max_bytes) stop(f.announced_too_large(*total));
  };
  // Calling head first means no body byte reaches `take` before the status and announced length
  // have passed. A redirect's own body is never taken, as head_checked is still false then.
  auto read = [&] {
    head();
    if (!failure.empty() || !head_checked || !reply->isOpen()) return;
    const QByteArray chunk = reply->readAll();
    if (chunk.isEmpty()) return;
    // Subtracting avoids an overflowing sum, and `received` never exceeds the limit because it
    // grows only after this test. With a limit of 65536 and 60000 received, a piece of 6000 is
    // over the remaining 5536 and ends the request.
    if (static_cast<std::uint64_t>(chunk.size()) > f.max_bytes - received) return stop(f.too_large);
    received += static_cast<std::uint64_t>(chunk.size());
    if (auto r = f.take(chunk, total); !r) stop(r.error());
  };
  QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, head);
  QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, read);
  // Under the policy set in request_for, Qt holds a redirect until redirectAllowed is emitted; a
  // refusal aborts instead.
  QObject::connect(reply.get(), &QNetworkReply::redirected, &loop, [&](const QUrl& to) {
    if (auto r = f.allow_redirect(to); !r) return stop(r.error());
    emit reply->redirectAllowed();
  });
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // One timer covers the whole request, redirects included, and is not restarted by arriving data.
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { stop(f.too_slow); });
  deadline.start(std::chrono::milliseconds(config.deadline_ms));
  // A reply that has already finished will not emit `finished` again, so entering the loop then
  // would wait for a quit that has passed.
  if (!reply->isFinished()) loop.exec();
  // Picks up bytes that were still buffered when the reply finished.
  if (failure.empty()) read();
  // Our own reason comes before Qt's, which would only report the abort as a cancelled request.
  if (!failure.empty()) return std::unexpected(failure);
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // With no status there was no answer at all, so Qt's error is the one to tell. With a status,
  // `refuse` speaks first, so a 404 is reported in the caller's words; the last test catches a
  // transfer that broke after a good status.
  if (reply->error() != QNetworkReply::NoError && status == 0) return std::unexpected(reply_error(reply.get(), config));
  if (auto refused = f.refuse(status)) return std::unexpected(*refused);
  if (reply->error() != QNetworkReply::NoError) return std::unexpected(reply_error(reply.get(), config));
  return status;
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped; a call
// interrupted by a signal is repeated.
std::expected<void, std::string> write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string("cannot save the download: ") + std::strerror(errno));
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return {};
}

}  // namespace

// Put together by hand, as only digits and null go in and nothing needs escaping. Without a total,
// 5 bytes give {"downloaded":5,"total":null}.
std::string progress_json(std::uint64_t downloaded, std::optional<std::uint64_t> total) {
  return "{\"downloaded\":" + std::to_string(downloaded) +
         ",\"total\":" + (total ? std::to_string(*total) : std::string("null")) + "}";
}

std::expected<std::optional<Release>, std::string> check_for_update(const UpdaterConfig& config) {
  std::string url = config.endpoint;
  const std::string placeholder = "{{current_version}}";
  // The version is percent-encoded because '+' in a query is commonly read as a space: "1.2.0+5"
  // is sent as "1.2.0%2B5".
  if (auto at = url.find(placeholder); at != std::string::npos)
    url.replace(at, placeholder.size(), QUrl::toPercentEncoding(QString::fromStdString(config.current_version)).toStdString());

  QByteArray body;
  Fetch f;
  f.url = url;
  f.max_bytes = kMaxManifestBytes;
  f.announced_too_large = [](std::uint64_t n) {
    return "the update server announced an answer of " + std::to_string(n) + " bytes, more than the " +
           size_text(kMaxManifestBytes) + " a release's description may be";
  };
  f.too_large = "the update server's answer is longer than the " + size_text(kMaxManifestBytes) +
                " a release's description may be";
  f.too_slow = "the update server did not answer within " + duration_text(config.deadline_ms);
  f.allow_redirect = [](const QUrl&) -> std::expected<void, std::string> { return {}; };
  f.refuse = [](int status) -> std::optional<std::string> {
    if (status == 200 || status == 204) return std::nullopt;
    return "the update server answered with status " + std::to_string(status);
  };
  // Appending without a check is enough here, since fetch has already held the piece to
  // kMaxManifestBytes.
  f.take = [&](const QByteArray& chunk, std::optional<std::uint64_t>) -> std::expected<void, std::string> {
    body += chunk;
    return {};
  };
  auto status = fetch(config, f);
  if (!status) return std::unexpected(status.error());
  // Must come before parsing: a 204 has no body, and empty text would fail as JSON.
  if (*status == 204) return std::nullopt;
  auto release = parse_manifest(std::string_view(body.constData(), static_cast<size_t>(body.size())));
  if (!release) return std::unexpected(release.error());
  auto newer = is_newer(release->version, config.current_version);
  if (!newer) return std::unexpected(newer.error());
  // An equal or older offer is an ordinary "no update", not an error.
  if (!*newer) return std::nullopt;
  return *release;
}

std::expected<void, std::string> download_and_verify(const UpdaterConfig& config, const Release& release,
                                                     const std::filesystem::path& file, const ChunkFn& on_chunk) {
  // Key and address are checked before the file is created, so a failure here leaves nothing on
  // disk and sends no request.
  auto key = parse_public_key_base64(config.pubkey_base64);
  if (!key) return std::unexpected(key.error());
  if (auto r = check_package_address(release.url, config.package_addresses); !r) return r;

  // O_EXCL makes an existing name an error instead of overwriting it, and O_CLOEXEC keeps the
  // descriptor out of programs started meanwhile.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(std::string("cannot save the download: ") + std::strerror(errno));
  // Closes the descriptor on every return below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  PackageHash hash;
  const std::string limit = size_text(config.max_package_bytes);
  Fetch f;
  f.url = release.url;
  f.max_bytes = config.max_package_bytes;
  f.announced_too_large = [&](std::uint64_t n) {
    return "the update server announced a package of " + std::to_string(n) + " bytes, more than the " + limit +
           " an update may be";
  };
  f.too_large = "the package is larger than the " + limit + " an update may be";
  f.too_slow = "the download did not finish within " + duration_text(config.deadline_ms);
  // Each redirect target must meet the same rule as the first address, so an https package cannot
  // move to plain http on a remote host.
  f.allow_redirect = [&](const QUrl& to) {
    return check_package_address(to.toString(QUrl::FullyEncoded).toStdString(), config.package_addresses);
  };
  f.refuse = [](int status) -> std::optional<std::string> {
    if (status == 0 || (status >= 200 && status <= 299)) return std::nullopt;
    return "Download request failed with status: " + std::to_string(status);
  };
  // Saved first, then hashed, then reported: progress counts only bytes that were written, and a
  // failed write ends the request.
  f.take = [&](const QByteArray& chunk, std::optional<std::uint64_t> total) -> std::expected<void, std::string> {
    if (auto w = write_all(fd, chunk.constData(), static_cast<size_t>(chunk.size())); !w) return w;
    hash.update(std::span(reinterpret_cast<const std::uint8_t*>(chunk.constData()), static_cast<size_t>(chunk.size())));
    on_chunk(static_cast<std::uint64_t>(chunk.size()), total);
    return {};
  };
  if (auto status = fetch(config, f); !status) return std::unexpected(status.error());
  // Write errors that the system held back can surface here, before the package is accepted as
  // complete.
  if (::fsync(fd) != 0) return std::unexpected(std::string("cannot save the download: ") + std::strerror(errno));

  // The hash is finished only after fetch succeeded, so it covers the whole body. A matching
  // signature is not enough: its comment must also agree with the version the manifest offered.
  auto comment = verify_minisign_hash(*key, release.signature, hash.final());
  if (!comment) return std::unexpected(comment.error());
  return check_package_comment(*comment, release.version);
}

std::expected<bool, std::string> run_install_update(const std::expected<UpdaterConfig, std::string>& config,
                                                    const InstallSteps& steps) {
  if (!config) return std::unexpected(config.error());
  auto release = check_for_update(*config);
  if (!release) return std::unexpected("Could not check for updates: " + release.error());
  // The outer value says the check worked; the inner optional is empty when there is no update.
  if (!*release) return false;
  auto folder = steps.download_folder();
  if (!folder) return std::unexpected("Could not install the update: " + folder.error());
  // The download goes whatever happens: once installed, it is unpacked beside the others.
  struct Remover {
    std::filesystem::path dir;
    // Runs on each return from here on, success included. The error code keeps a failed removal
    // from throwing out of the destructor.
    ~Remover() {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  } remover{*folder};
  const auto file = *folder / "package.tar.gz";
  std::uint64_t downloaded = 0;
  // The callback gets the length of one piece, so the sum is kept here: pieces of 1000 and 500
  // report 1000, then 1500.
  auto verified = download_and_verify(*config, **release, file, [&](std::uint64_t length, std::optional<std::uint64_t> total) {
    downloaded += length;
    steps.on_progress(progress_json(downloaded, total));
  });
  if (!verified) return std::unexpected("Could not install the update: " + verified.error());
  if (auto r = steps.install(**release, file); !r) return std::unexpected("Could not install the update: " + r.error());
  // Reached only after the install succeeded, so a failed update leaves the running version in
  // use.
  steps.restart();
  return true;
}

}  // namespace rozeviz::updater
