/*
 * Turns events into child processes through one worker thread. OnEvent only queues an event under
 * the mutex and wakes the worker; Work takes it off, StartJob spawns the command with its pipes
 * and environment, and Work then drains standard error, reaps the child and kills it past its
 * deadline, with Finish reporting how it ended. The running jobs live on the worker's own stack
 * and need no lock, while the queue, the drop count and the stop flag are shared. Stop lets the
 * queue run dry before it joins the worker.
 */
#include "host/integrations/event_hook/event_hook_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "host/integrations/stderr_line.h"

extern char** environ;

namespace sonotrace::host::integrations {
namespace {

// The most of a command's standard error kept to find its first line.
constexpr std::size_t kStderrKeptBytes = 4096;
// How often the worker looks at its runs when nothing else wakes it (a pidfd does at once).
constexpr int kPollMilliseconds = 50;

// Letters and digits are upper-cased and anything else becomes an underscore: a-b1 gives
// SONOTRACE_A_B1. The cast to unsigned char is needed because isalnum and toupper are undefined
// for negative values.
std::string VariableName(const std::string& key) {
  std::string name = "SONOTRACE_";
  for (const char c : key) {
    name.push_back(std::isalnum(static_cast<unsigned char>(c))
                       ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                       : '_');
  }
  return name;
}

// Without an equals sign find gives npos and the whole text is the name.
std::string NameOf(const std::string& variable) { return variable.substr(0, variable.find('=')); }

// With -1 the run is still noticed, only later: Work then relies on its poll timeout instead of
// the descriptor.
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

std::string Describe(const ListenerEvent& event) {
  char at[32];
  std::snprintf(at, sizeof at, "%.3f",
                static_cast<double>(event.event.peak_samples) / static_cast<double>(event.rate_hz));
  return "--on-event for pattern " + std::to_string(event.event.pattern) + " at " + at + " s";
}

}  // namespace

// A string goes in without JSON quotes, since dump() would add them.
std::vector<std::string> EventVariables(const nlohmann::ordered_json& record) {
  std::vector<std::string> variables;
  for (const auto& [key, value] : record.items()) {
    variables.push_back(VariableName(key) + "=" +
                        (value.is_string() ? value.get<std::string>() : value.dump()));
  }
  variables.push_back("SONOTRACE_EVENT=" + record.dump());
  return variables;
}

// No destructor closes the descriptors, so a Job can be moved about in the vector; -1 marks one
// that is not open. Finish must run before a Job is erased, or its descriptors leak.
struct EventHookRunner::Job {
  pid_t pid = -1;
  int pidfd = -1;
  int stderr_fd = -1;
  std::string what;  // the event, as a report names it
  std::string stderr_text;
  std::chrono::steady_clock::time_point deadline;
  bool ended_for_time = false;
};

EventHookRunner::EventHookRunner(Options options, Say say)
    : options_(std::move(options)), say_(std::move(say)) {
  // The environment is copied once, here, so later changes to it don't reach the commands. Names
  // are compared whole: hiding ABC leaves ABCD visible.
  for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
    const std::string text = *variable;
    const std::string name = NameOf(text);
    if (std::find(options_.hidden_variables.begin(), options_.hidden_variables.end(), name) !=
        options_.hidden_variables.end()) {
      continue;
    }
    if (name.starts_with("SONOTRACE_")) continue;  // the event's own come in their place
    environment_.push_back(text);
  }
  if (!say_) say_ = [](const std::string& line) { SayOnStderr(line); };
  // The thread starts last because Work uses the members set above at once.
  worker_ = std::thread([this] { Work(); });
}

EventHookRunner::~EventHookRunner() { Stop(); }

void EventHookRunner::OnEvent(const ListenerEvent& event) {
  {
    const std::lock_guard lock(mutex_);
    // Events that come after Stop has begun are ignored and not counted as dropped.
    if (stopping_) return;
    if (queue_.size() >= options_.queue_events) {
      ++dropped_;
    } else {
      queue_.push_back(event);
    }
  }
  wake_.notify_one();
}

uint64_t EventHookRunner::dropped() const {
  const std::lock_guard lock(mutex_);
  return dropped_;
}

void EventHookRunner::Stop() {
  {
    const std::lock_guard lock(mutex_);
    // A second call, such as the destructor's after an explicit Stop, finds nothing to join and
    // returns.
    if (!worker_.joinable()) return;
    stopping_ = true;
  }
  wake_.notify_one();
  worker_.join();
  // Read without the lock: the worker has ended, and OnEvent no longer counts once stopping_ is
  // set.
  if (dropped_ > 0) {
    say_("--on-event: " + std::to_string(dropped_) + " events were dropped: " +
         std::to_string(options_.queue_events) + " already waited for a free job");
  }
}

void EventHookRunner::StartJob(const ListenerEvent& event, std::vector<Job>& running) {
  Job job;
  job.what = Describe(event);
  const nlohmann::ordered_json record = ToJson(event);
  std::vector<std::string> environment = environment_;
  for (std::string& variable : EventVariables(record)) environment.push_back(std::move(variable));
  std::vector<char*> envp;
  // The pointers are taken only after the vector has stopped growing, as growth would move the
  // strings and leave them dangling. The same holds for argv below.
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  // argv wants writable char pointers, so the words are copied. There must be at least one, which
  // SplitCommandWords ensures for what it returns.
  std::vector<std::string> words = options_.command;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int input[2] = {-1, -1};
  int errors[2] = {-1, -1};
  // Close-on-exec keeps these ends out of other children; a stray copy of a write end would hold
  // back end of file. The dup2 copies made below don't carry the flag.
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(errors, O_CLOEXEC) != 0) {
    say_(job.what + ": cannot make a pipe: " + std::strerror(errno));
    for (const int fd : {input[0], input[1], errors[0], errors[1]})
      if (fd >= 0) ::close(fd);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
  // The command gets no descriptor of the program's (its files, the broker's socket).
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A process group of its own, so that the time limit ends what the command started too;
  // signals as a fresh program has them, whatever this thread blocks.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // posix_spawnp returns the error number rather than setting errno, hence strerror(failed) below.
  const int failed =
      ::posix_spawnp(&job.pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(input[0]);
  ::close(errors[1]);
  if (failed != 0) {
    say_(job.what + ": cannot run " + PrintableLine(options_.command[0]) + ": " +
         std::strerror(failed));
    ::close(input[1]);
    ::close(errors[0]);
    return;
  }
  // The record is far smaller than a pipe's buffer: written at once, whether or not the
  // command reads it (a command that has already gone gives EPIPE, SIGPIPE being blocked).
  const std::string text = record.dump() + "\n";
  const ssize_t ignored = ::write(input[1], text.data(), text.size());
  (void)ignored;
  ::close(input[1]);
  ::fcntl(errors[0], F_SETFL, O_NONBLOCK);
  // From here the Job owns the read end, which is non-blocking so that Work can drain it without
  // getting stuck on a silent command.
  job.stderr_fd = errors[0];
  job.pidfd = OpenPidFd(job.pid);
  job.deadline = std::chrono::steady_clock::now() + options_.time_limit;
  running.push_back(std::move(job));
}

// Called once the child has been reaped; exit status 0 is not reported. The time limit is tested
// first, because such a run was sent SIGKILL and would otherwise read as killed by signal 9.
void EventHookRunner::Finish(Job& job, int status) {
  if (job.stderr_fd >= 0) ::close(job.stderr_fd);
  if (job.pidfd >= 0) ::close(job.pidfd);
  job.stderr_fd = job.pidfd = -1;
  const std::string first_line =
      PrintableLine(job.stderr_text.substr(0, job.stderr_text.find('\n')));
  const std::string said = first_line.empty() ? "" : ": " + first_line;
  if (job.ended_for_time) {
    char limit[32];
    // %g drops trailing zeros: 10000 ms reads 10 and 1500 ms reads 1.5.
    std::snprintf(limit, sizeof limit, "%g",
                  static_cast<double>(options_.time_limit.count()) / 1000.0);
    say_(job.what + ": ended after its time limit of " + limit + " s" + said);
  } else if (WIFSIGNALED(status)) {
    say_(job.what + ": killed by signal " + std::to_string(WTERMSIG(status)) + said);
  } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    say_(job.what + ": exit status " + std::to_string(WEXITSTATUS(status)) + said);
  }
}

void EventHookRunner::Work() {
  // A command that exits without reading its input must not end the program.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);

  std::vector<Job> running;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (running.empty()) {
        // Sleeps without a timeout only while nothing runs; with runs under way, the poll below
        // does the waiting.
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      }
      if (dropped_ > 0 && !drop_said_) {
        drop_said_ = true;
        // Said once in the runner's life, and with mutex_ held, so a Say that calls OnEvent or
        // dropped() would deadlock.
        say_("--on-event: the queue of " + std::to_string(options_.queue_events) +
             " events is full; later events are dropped until a job is free");
      }
      while (static_cast<int>(running.size()) < options_.jobs && !queue_.empty()) {
        const ListenerEvent event = std::move(queue_.front());
        queue_.pop_front();
        // Spawning is done unlocked so that OnEvent never waits for it.
        lock.unlock();
        StartJob(event, running);
        lock.lock();
      }
      if (running.empty()) {
        // Leaves only when the queue is empty too, so events queued before Stop still run.
        // Otherwise every start failed or there was nothing to start, and the loop goes back to
        // waiting.
        if (stopping_ && queue_.empty()) break;
        continue;
      }
    }
    // Wait for a run to end, write to its standard error, or its deadline.
    std::vector<pollfd> watched;
    for (const Job& job : running) {
      if (job.pidfd >= 0) watched.push_back({job.pidfd, POLLIN, 0});
      if (job.stderr_fd >= 0) watched.push_back({job.stderr_fd, POLLIN, 0});
    }
    ::poll(watched.data(), watched.size(), kPollMilliseconds);
    sigset_t pending;
    sigpending(&pending);
    // A write to a command that had gone leaves the blocked SIGPIPE pending; it is taken off here
    // with a zero timeout, so this never waits.
    if (sigismember(&pending, SIGPIPE)) {
      const timespec now{};
      sigtimedwait(&pipe_signal, nullptr, &now);
    }
    const auto now = std::chrono::steady_clock::now();
    for (auto job = running.begin(); job != running.end();) {
      char buffer[1024];
      for (ssize_t got = 0; job->stderr_fd >= 0;) {
        got = ::read(job->stderr_fd, buffer, sizeof buffer);
        if (got > 0) {
          // With 4000 bytes kept and 1024 read, room is 96 and only those are added. Reading goes
          // on past the limit, so the command doesn't block on a full pipe.
          const std::size_t room =
              kStderrKeptBytes - std::min(kStderrKeptBytes, job->stderr_text.size());
          job->stderr_text.append(buffer,
                                  std::min<std::size_t>(room, static_cast<std::size_t>(got)));
          continue;
        }
        // Closing it also takes it out of the poll set, where a hung-up pipe would end every wait
        // at once.
        if (got == 0) {  // every writer has gone
          ::close(job->stderr_fd);
          job->stderr_fd = -1;
        }
        break;
      }
      int status = 0;
      // Asks for this child alone, so other children of the process are left to whoever waits for
      // them.
      if (::waitpid(job->pid, &status, WNOHANG) == job->pid) {
        Finish(*job, status);
        job = running.erase(job);
        continue;
      }
      // The child is not reaped yet, so its pid, which is also its group's id, can't have been
      // reused. A later pass collects it, and the flag keeps the kill from being repeated.
      if (!job->ended_for_time && now >= job->deadline) {
        job->ended_for_time = true;
        ::kill(-job->pid, SIGKILL);
      }
      ++job;
    }
  }
}

}  // namespace sonotrace::host::integrations
