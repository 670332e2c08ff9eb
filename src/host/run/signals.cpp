#include "host/run/signals.h"

#include <signal.h>

#include <atomic>

#include "host/display/terminal_keys.h"
#include "host/run/host_wakeup.h"

namespace sonotrace::host {
namespace {

// Touched in a signal handler, so lock-free atomics only.
std::atomic<bool> quit_pending{false};
std::atomic<bool> quit_requested_once{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// A closed terminal (SIGHUP) ends the run as a quit request does, with its files complete.
constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnQuitSignal(int signal_number) {
  if (quit_requested_once.exchange(true)) {
    // The second time: default action (sigaction and raise are async-signal-safe).
    RestoreTerminalMode();  // a headless run's raw terminal
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    raise(signal_number);
    return;
  }
  quit_pending.store(true);
  // A live wait that has already looked at the flag sleeps no longer (an eventfd write).
  WakeHostSleep();
}

std::atomic<bool> installed{false};

void IgnorePipe() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

void Install() {
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // a host read or write goes on after the flag is set
  for (const int signal_number : kQuitSignals) sigaction(signal_number, &action, nullptr);
  IgnorePipe();
  installed.store(true);
}

}  // namespace

void InstallSignalHandlers() {
  quit_pending.store(false);
  quit_requested_once.store(false);
  Install();
}

void IgnoreBrokenPipes() { IgnorePipe(); }

void EnsureSignalHandlers() {
  if (!installed.load()) Install();
}

bool TakeSignalQuit() { return quit_pending.exchange(false); }

}  // namespace sonotrace::host
