// The updater on a 50 MB package: signature verification alone (MB/s), and the whole
// download, verification and install from a loopback HTTP server (the time a dispatcher
// waits between "Update now" and the restart, less the restart). Each beside its floor:
// the package's BLAKE2b-512 hash alone, and its bytes read from the same server over a
// plain socket and written to one file.
#include <archive.h>
#include <archive_entry.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <QByteArray>
#include <QCoreApplication>

#include <atomic>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "updater/install.h"
#include "updater/minisign.h"
#include "updater/updater.h"

namespace {

// Times two pairs of benchmarks on one signed package: verification against a bare hash, and the
// full install against a plain socket read and file write. package() builds the archive once and
// sign() wraps it with a fresh key pair, so the public key and the signature must come from the
// same Signed. The install pair fetches from LoopbackServer, which answers from its own thread.
// Building, signing and starting the server all happen before the timed loops.
constexpr size_t kPackageBytes = 50u << 20;

std::string b64(const std::uint8_t* p, size_t n) {
  return QByteArray(reinterpret_cast<const char*>(p), static_cast<qsizetype>(n)).toBase64().toStdString();
}

// A key pair and the minisign files for `data`, made with libsodium in minisign's layout.
struct Signed {
  // Base64 of the whole public key text, comment line included, so the key bytes inside are
  // encoded twice.
  std::string pubkey_base64;
  std::string signature;
};

Signed sign(const std::vector<std::uint8_t>& data) {
  // sodium_init() returns 1 when the library is already initialised, so only a negative result is
  // a failure.
  if (sodium_init() < 0) std::abort();
  std::uint8_t pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pk, sk);
  const std::uint8_t key_id[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The key line is a 2-byte tag, the 8-byte key id and the 32-byte key: 42 bytes, or 56 base64
  // characters. The signature line below repeats the same id, which ties the two together.
  std::vector<std::uint8_t> key_line = {'E', 'd'};
  key_line.insert(key_line.end(), key_id, key_id + 8);
  key_line.insert(key_line.end(), pk, pk + sizeof pk);
  const std::string pub = "untrusted comment: bench key\n" + b64(key_line.data(), key_line.size()) + "\n";

  // The signature is made over this 64-byte BLAKE2b hash rather than over the package; the
  // upper-case D in the signature's tag marks that prehashed form.
  std::uint8_t hash[crypto_generichash_BYTES_MAX];
  crypto_generichash(hash, sizeof hash, data.data(), data.size(), nullptr, 0);
  std::uint8_t sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, hash, sizeof hash, sk);
  std::vector<std::uint8_t> sig_line = {'E', 'D'};
  sig_line.insert(sig_line.end(), key_id, key_id + 8);
  sig_line.insert(sig_line.end(), sig, sig + sizeof sig);
  const std::string comment = rozeviz::updater::package_comment("99.0.0");
  // The second signature covers the first signature's bytes followed by the comment text, without
  // its "trusted comment: " prefix or newline. Changing either one breaks it.
  std::vector<std::uint8_t> global_in(sig, sig + sizeof sig);
  global_in.insert(global_in.end(), comment.begin(), comment.end());
  std::uint8_t global[crypto_sign_BYTES];
  crypto_sign_detached(global, nullptr, global_in.data(), global_in.size(), sk);
  return {QByteArray::fromStdString(pub).toBase64().toStdString(),
          "untrusted comment: bench\n" + b64(sig_line.data(), sig_line.size()) + "\ntrusted comment: " + comment +
              "\n" + b64(global, sizeof global) + "\n"};
}

// A gzip'd tar holding a 50 MB "program" of random bytes (so it does not compress).
const std::vector<std::uint8_t>& package() {
  // A function-local static, so the archive is built on the first call and later callers get the
  // same bytes by reference.
  static const std::vector<std::uint8_t> out = [] {
    std::vector<std::uint8_t> program(kPackageBytes);
    // The fixed seed gives the same program bytes in every run.
    std::mt19937_64 rng(7);
    // Fills eight bytes at a time; 52,428,800 bytes divide evenly into 6,553,600 words, so no tail
    // is left as zeros.
    for (size_t i = 0; i + 8 <= program.size(); i += 8) {
      const auto v = rng();
      std::memcpy(program.data() + i, &v, 8);
    }
    // libarchive writes into this fixed buffer and cannot grow it. Random data does not shrink
    // under gzip, so 4 MiB are added for the tar headers, padding and gzip framing.
    std::vector<std::uint8_t> tar(kPackageBytes + (4u << 20));
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    archive_write_open_memory(a, tar.data(), tar.size(), &used);
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, "rozeviz");
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0755);
    // The tar header precedes the data and carries its length, so the size has to be set before
    // archive_write_header().
    archive_entry_set_size(e, static_cast<la_int64_t>(program.size()));
    archive_write_header(a, e);
    archive_write_data(a, program.data(), program.size());
    archive_entry_free(e);
    archive_write_close(a);
    archive_write_free(a);
    // Closing the archive flushes the last compressed bytes, so `used` is final only after the
    // close above.
    tar.resize(used);
    return tar;
  }();
  return out;
}

void BM_VerifyPackage(benchmark::State& state) {
  const auto& data = package();
  const Signed s = sign(data);
  // The key is parsed once outside the loop, leaving only verify_minisign() in the figure.
  const auto key = rozeviz::updater::parse_public_key_base64(s.pubkey_base64);
  for (auto _ : state) {
    auto ok = rozeviz::updater::verify_minisign(*key, s.signature, data);
    if (!ok) state.SkipWithError(ok.error().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_VerifyPackage)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_VerifyFloor(benchmark::State& state) {
  const auto& data = package();
  // Needed here as well, because a benchmark filter can run this one without sign() having been
  // called.
  if (sodium_init() < 0) std::abort();
  std::uint8_t hash[crypto_generichash_BYTES_MAX];
  for (auto _ : state) {
    crypto_generichash(hash, sizeof hash, data.data(), data.size(), nullptr, 0);
    benchmark::DoNotOptimize(hash);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_VerifyFloor)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Answers the manifest, then the package with its length, for every run.
class LoopbackServer {
 public:
  // The port is left at zero, so the kernel picks a free one and getsockname() reads it back for
  // base_. The body is kept by reference and must outlive the server.
  LoopbackServer(std::string manifest_template, const std::vector<std::uint8_t>& body) : body_(body) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    base_ = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    // The package address is known only once the port is, so it is put in here. A template without
    // the 5-character "@URL@" makes replace() throw std::out_of_range.
    const auto at = manifest_template.find("@URL@");
    manifest_template.replace(at, 5, base_ + "/package");
    manifest_ = std::move(manifest_template);
    // Started last, since serve() reads the socket, the manifest and the body straight away.
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    // The flag is set first so that the loop ends once its current request is done. The shutdown
    // wakes a thread blocked in accept(), which then returns an error, and the join must come
    // before the members it uses are destroyed.
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  // The server ignores the query: whatever does not begin with "GET /package" is answered with the
  // manifest.
  std::string endpoint() const { return base_ + "/update?current={{current_version}}"; }
  std::uint16_t port() const { return static_cast<std::uint16_t>(std::stoi(base_.substr(base_.rfind(':') + 1))); }

 private:
  // Serves one connection at a time and closes it after a single answer, so each request needs a
  // new connection.
  void serve() {
    while (!stop_) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string req;
      char buf[4096];
      // A request can arrive in pieces, so it is collected until the blank line that ends its
      // headers.
      while (req.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        req.append(buf, static_cast<size_t>(n));
      }
      const bool pkg = req.starts_with("GET /package");
      const size_t size = pkg ? body_.size() : manifest_.size();
      std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
      write_all(c, head.data(), head.size());
      if (pkg) write_all(c, body_.data(), body_.size());
      else write_all(c, manifest_.data(), manifest_.size());
      ::close(c);
    }
  }
  // write() may take only part of a large body, so the pointer and the remaining count move on by
  // what was accepted. An error ends the answer early.
  static void write_all(int fd, const void* p, size_t n) {
    const char* c = static_cast<const char*>(p);
    while (n > 0) {
      ssize_t w = ::write(fd, c, n);
      if (w <= 0) return;
      c += w;
      n -= static_cast<size_t>(w);
    }
  }
  const std::vector<std::uint8_t>& body_;
  std::string manifest_;
  std::string base_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The kernel gives VmRSS in kB after some blanks; stod skips the blanks and stops at the unit, so
// "VmRSS: 204800 kB" gives 200. Returns 0 when there is no such line.
double resident_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

rozeviz::updater::UpdaterConfig loopback_config(const std::string& endpoint, const std::string& pubkey) {
  rozeviz::updater::UpdaterConfig config{endpoint, pubkey, "0.9.3"};
  // LoopbackServer speaks plain HTTP, so the rule chosen must admit that on loopback.
  config.package_addresses = rozeviz::updater::AddressRule::https_or_loopback_http;
  return config;
}

void BM_DownloadVerifyInstall(benchmark::State& state) {
  // QCoreApplication keeps referring to argc and argv for its whole life, so they are static. The
  // object itself is created once and shared by later repetitions.
  static int argc = 1;
  static char name[] = "rozeviz_bench";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  const auto& data = package();
  const Signed s = sign(data);
  std::string sig_json;
  // A JSON string cannot hold a raw newline, so each one in the signature text becomes a backslash
  // and an n.
  for (char ch : s.signature) sig_json += ch == '\n' ? std::string("\\n") : std::string(1, ch);
  LoopbackServer server(R"({"version":"99.0.0","platforms":{"linux-x86_64":{"url":"@URL@","signature":")" + sig_json + "\"}}}",
                        data);
  // mkdtemp() overwrites the X's in place, so it needs a writable string.
  std::string dir = (std::filesystem::temp_directory_path() / "rozeviz-bench-XXXXXX").string();
  const std::filesystem::path home = ::mkdtemp(dir.data());
  // Resident memory before the run and its highest sample during the download and install
  // (the bench's own copy of the package is resident throughout, so only the rise counts).
  const double before_mib = resident_mib();
  double during_mib = before_mib;
  for (auto _ : state) {
    // Clears what an earlier iteration installed, so each starts without it; on the first,
    // remove_all() simply finds nothing.
    std::filesystem::remove_all(home / "rozeviz");
    // The first callback only samples memory, the next two do real work under the temporary home,
    // and the last is empty so the benchmark process carries on.
    rozeviz::updater::InstallSteps steps{
        [&](const std::string&) { during_mib = std::max(during_mib, resident_mib()); },
        [&] { return rozeviz::updater::make_download_folder(home); },
        [&](const rozeviz::updater::Release& r, const std::filesystem::path& pkg) -> std::expected<void, std::string> {
          auto b = rozeviz::updater::install_package(home, r.version, pkg);
          during_mib = std::max(during_mib, resident_mib());
          if (!b) return std::unexpected(b.error());
          return {};
        },
        [] {}};
    auto r = rozeviz::updater::run_install_update(loopback_config(server.endpoint(), s.pubkey_base64), steps);
    // Two outcomes count as failure: an error, and a successful result holding false, which is
    // reported as "no update".
    if (!r || !*r) state.SkipWithError(r ? "no update" : r.error().c_str());
  }
  std::filesystem::remove_all(home);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
  state.counters["rss_before_MiB"] = before_mib;
  state.counters["rss_rise_during_MiB"] = during_mib - before_mib;
}
// The floor of the whole install: the package's bytes over a plain loopback socket into
// memory, then into one file on disk.
void BM_DownloadInstallFloor(benchmark::State& state) {
  const auto& data = package();
  // This benchmark never fetches the manifest; the template is there because the constructor
  // replaces its placeholder.
  LoopbackServer server(R"({"url":"@URL@"})", data);
  std::string dir = (std::filesystem::temp_directory_path() / "rozeviz-bench-XXXXXX").string();
  const std::filesystem::path home = ::mkdtemp(dir.data());
  std::vector<char> body;
  // The extra 4096 bytes leave room for the response headers, which are stored with the body, so
  // appending does not reallocate during the timed part. clear() keeps this capacity.
  body.reserve(data.size() + 4096);
  for (auto _ : state) {
    body.clear();
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(server.port());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) state.SkipWithError("connect");
    const char request[] = "GET /package HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // The minus one leaves out the string's terminating zero byte.
    if (::write(fd, request, sizeof request - 1) < 0) state.SkipWithError("write");
    char buf[1 << 16];
    // The server closes the connection after its answer, so a read of 0 marks the end and
    // Content-Length need not be parsed.
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) body.insert(body.end(), buf, buf + n);
    ::close(fd);
    const auto file = home / "package";
    // The file is rewritten from empty each time, and the fsync after the writes puts the cost of
    // reaching the disk into the figure.
    int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    size_t done = 0;
    while (done < body.size()) {
      ssize_t w = ::write(out, body.data() + done, body.size() - done);
      if (w <= 0) break;
      done += static_cast<size_t>(w);
    }
    ::fsync(out);
    ::close(out);
    if (body.size() < data.size()) state.SkipWithError("short read");
  }
  std::filesystem::remove_all(home);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
// One iteration per repetition makes each of the seven a complete run with its own server and
// folder. Wall time is used because the thread spends much of it waiting for the socket and disk,
// which its CPU time would leave out.
BENCHMARK(BM_DownloadInstallFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true)->UseRealTime();

BENCHMARK(BM_DownloadVerifyInstall)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true)->UseRealTime();

}  // namespace
