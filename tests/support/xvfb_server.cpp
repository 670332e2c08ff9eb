/*
 * Runs Xvfb as a child process and looks for windows on it. Start hands the child the writing end
 * of a pipe and waits until a display number comes back through it. display() turns that number
 * into the value FindWindow passes to xdotool, so Start must have succeeded first. Stop ends the
 * child and also serves the destructor and a start that got no number.
 */
#include "support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "support/child_process.h"
#include "support/run_command.h"

extern char** environ;

namespace sonotrace::test_support {

namespace {

// Limits each wait for more output, not the start as a whole.
constexpr int kStartTimeoutMs = 10'000;

}  // namespace

bool XvfbServer::Available() { return OnPath("Xvfb"); }

XvfbServer::~XvfbServer() { Stop(); }

std::string XvfbServer::display() const {
  // Formatted by hand: GCC 12 misreports string concatenation here (-Wrestrict).
  char text[16];
  std::snprintf(text, sizeof text, ":%d", display_number_);
  return text;
}

bool XvfbServer::Start(std::string& error, int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) {
    error = "pipe failed";
    return false;
  }
  const std::string fd_text = std::to_string(fds[1]);
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::vector<std::string> args = {"Xvfb", "-displayfd", fd_text, "-screen", "0",
                                   screen, "-nolisten",  "tcp",   "-noreset"};
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must stay unchanged until the spawn.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child needs only the writing end, which it inherits under the number given in fd_text.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's copy closed, read returns 0 as soon as a failing Xvfb exits. Otherwise the
  // loop would sit out the whole timeout.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    pid_ = -1;
    error = "cannot start Xvfb";
    return false;
  }

  // Xvfb writes the display number and a newline once it accepts connections.
  std::string number;
  pollfd poller{fds[0], POLLIN, 0};
  // The number may arrive in pieces, such as "9" and then "9" with the newline. Only the newline
  // shows that it is complete.
  while (number.find('\n') == std::string::npos) {
    if (poll(&poller, 1, kStartTimeoutMs) <= 0) break;
    char chunk[16];
    const ssize_t got = read(fds[0], chunk, sizeof chunk);
    if (got <= 0) break;
    number.append(chunk, static_cast<std::size_t>(got));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    error = "Xvfb did not report its display";
    Stop();
    return false;
  }
  display_number_ = std::stoi(number);
  return true;
}

void XvfbServer::Stop() {
  // kill with -1 would signal every process this user may signal, so the guard must come first. It
  // also makes a second Stop do nothing.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  // Waits for the exit so that no zombie process is left behind.
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string XvfbServer::FindWindow(const std::string& name) const {
  std::string id;
  // The anchors make xdotool match the whole title, which it reads as a regular expression.
  RunCommand("DISPLAY=" + display() + " timeout 20 xdotool search --sync --onlyvisible --name " +
                 ShellQuote("^" + name + "$") + " 2>/dev/null | head -1",
             id);
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return id;
}

}  // namespace sonotrace::test_support
