/*
 * Runs the built program as a child process and brings back its wait status and output.
 * RunProgramBinary chains the steps: StartProgram forks and redirects the child's streams,
 * FinishProgram polls until a deadline, and only then are the output files read, once the child
 * has ended. The status stays in its raw form until ExitedWithZero decodes it.
 */
#include "reliability/run_binary.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace sonotrace::reliability {
namespace {

constexpr auto kPatience = std::chrono::seconds(60);

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

pid_t StartProgram(const std::vector<std::string>& args, const std::filesystem::path& out,
                   const std::filesystem::path& err) {
  std::vector<std::string> strings = {SONOTRACE_BINARY};
  strings.insert(strings.end(), args.begin(), args.end());
  // The pointers lead into `strings`, which must be complete by now: a later insertion could move
  // the texts.
  std::vector<char*> argv;
  for (std::string& arg : strings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in_fd = open("/dev/null", O_RDONLY);
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in_fd, STDIN_FILENO);
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and stream buffers copied from
    // the parent.
    _exit(127);
  }
  return pid;
}

std::optional<int> FinishProgram(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(pid, SIGKILL);
  // Reaps the killed child, so that no zombie is left.
  waitpid(pid, &status, 0);
  return std::nullopt;
}

bool ProgramOutcome::ExitedWithZero() const {
  // A missing status (timed out) and death by a signal both give false.
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

ProgramOutcome RunProgramBinary(const std::vector<std::string>& args,
                                const std::filesystem::path& scratch) {
  const std::filesystem::path out = scratch / "stdout.txt";
  const std::filesystem::path err = scratch / "stderr.txt";
  ProgramOutcome outcome;
  outcome.status = FinishProgram(StartProgram(args, out, err));
  outcome.out = ReadText(out);
  outcome.err = ReadText(err);
  return outcome;
}

}  // namespace sonotrace::reliability
