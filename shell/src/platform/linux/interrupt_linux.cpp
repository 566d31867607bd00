// SIGINT through a self-pipe: the signal handler only writes one byte, which wakes a
// socket notifier on the event loop, where the real work may run.
#include "platform/interrupt.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rozeviz::platform {
namespace {

int g_wake_fd = -1;

void on_sigint(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const auto n = ::write(g_wake_fd, &byte, 1);
  errno = saved;
}

}  // namespace

void on_interrupt(QObject* context, std::function<void()> handler) {
  int fds[2];
  if (g_wake_fd != -1 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) return;
  g_wake_fd = fds[0];
  auto* notifier = new QSocketNotifier(fds[1], QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context, [fd = fds[1], handler = std::move(handler)] {
    char drain[16];
    while (::read(fd, drain, sizeof drain) > 0) {
    }
    handler();
  });
  struct sigaction action {};
  action.sa_handler = on_sigint;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace rozeviz::platform
