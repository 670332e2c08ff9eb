#include "host/run/host_wakeup.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

namespace sonotrace::host {
namespace {

constexpr int64_t kNanosPerSecond = 1'000'000'000;

// One counter for the whole process, made before main: a signal handler may write to it.
int MakeWakeCounter() { return ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }
const int kWakeCounter = MakeWakeCounter();

struct Watched {
  int fd;
  bool woken;
};
thread_local std::vector<Watched> watched;

int64_t SteadyNanos() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * kNanosPerSecond + now.tv_nsec;
}

}  // namespace

void SleepUntilWoken(int64_t steady_nanos) {
  const int64_t left = steady_nanos - SteadyNanos();
  if (left <= 0) return;
  const struct timespec timeout {
    static_cast<time_t>(left / kNanosPerSecond), static_cast<long>(left % kNanosPerSecond)
  };
  thread_local std::vector<struct pollfd> fds;
  fds.clear();
  if (kWakeCounter >= 0) fds.push_back({kWakeCounter, POLLIN, 0});
  for (const Watched& w : watched) fds.push_back({w.fd, POLLIN, 0});
  // ppoll ends early on a signal handled by this thread (EINTR): the caller asks again.
  if (::ppoll(fds.data(), fds.size(), &timeout, nullptr) <= 0) return;
  std::size_t i = 0;
  if (kWakeCounter >= 0) {
    if ((fds[0].revents & POLLIN) != 0) {
      eventfd_t count = 0;
      // Reading resets the counter: every thread woken by this wake-up has left its poll.
      (void)::eventfd_read(kWakeCounter, &count);
    }
    i = 1;
  }
  for (; i < fds.size(); ++i) {
    const short events = fds[i].revents;
    if (events == 0) continue;
    auto entry = std::find_if(watched.begin(), watched.end(),
                              [&](const Watched& w) { return w.fd == fds[i].fd; });
    if (entry == watched.end()) continue;
    entry->woken = true;
    // A descriptor that hung up stays "readable" for ever: it would end every sleep.
    if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (events & POLLIN) == 0) {
      watched.erase(entry);
    }
  }
}

void WakeHostSleep() {
  if (kWakeCounter >= 0) (void)::eventfd_write(kWakeCounter, 1);
}

void WatchForWake(int fd) {
  if (fd < 0) return;
  StopWatchingForWake(fd);
  watched.push_back({fd, false});
}

void StopWatchingForWake(int fd) {
  std::erase_if(watched, [fd](const Watched& w) { return w.fd == fd; });
}

bool TakeWokenBy(int fd) {
  for (Watched& w : watched) {
    if (w.fd == fd) {
      const bool woken = w.woken;
      w.woken = false;
      return woken;
    }
  }
  return false;
}

}  // namespace sonotrace::host
