/*
 * Start writes the server's script and client settings into the folder, launches pulseaudio as the
 * leader of its own process group and polls it with pactl until the capture source is listed. That
 * probe runs with the same variables that tests get from ClientEnvironment, so a true result also
 * proves those variables work. The member pid_ ties the calls together: it is positive while a
 * child is waiting to be reaped and -1 otherwise. The spawn overwrites it, so a running server has
 * to be stopped before Start is called again. The destructor calls Stop, which does nothing when
 * no child is left.
 */
#include "support/pulse_server.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>
#include <thread>

#include "support/child_process.h"
#include "support/run_command.h"

namespace sonotrace::test_support {

namespace {

using namespace std::chrono_literals;

constexpr auto kStartTimeout = 10s;
constexpr auto kStopTimeout = 3s;

// A file that cannot be opened gives an empty string, so an error message built from the log then
// just ends after its colon.
std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

bool PulseServer::Available() {
  return OnPath("pulseaudio") && OnPath("paplay") && OnPath("pactl");
}

PulseServer::~PulseServer() { Stop(); }

std::vector<std::string> PulseServer::ClientEnvironment() const {
  return {"PULSE_SERVER=unix:" + (folder_ / "native").string(),
          "PULSE_RUNTIME_PATH=" + (folder_ / "run").string(),
          "PULSE_CLIENTCONFIG=" + (folder_ / "client.conf").string(),
          "PULSE_COOKIE=" + (folder_ / "cookie").string()};
}

// Each NAME=value pair is quoted whole, so a folder with spaces stays one argument of env. The
// result ends in a space and the command follows directly: env 'PULSE_SERVER=unix:/tmp/a b/native'
// ... pactl list.
std::string PulseServer::ClientPrefix() const {
  std::string prefix = "env";
  for (const std::string& variable : ClientEnvironment()) {
    prefix.append(" ").append(ShellQuote(variable));  // append: GCC 12 misreads + here
  }
  return prefix.append(" ");
}

bool PulseServer::Start(std::string& error) {
  std::error_code ignored;
  std::filesystem::create_directories(folder_ / "run", ignored);
  std::filesystem::create_directories(folder_ / "state", ignored);
  // PulseAudio wants its runtime directory private to the user, so the mode is set outright
  // instead of being left to the umask.
  std::filesystem::permissions(folder_ / "run", std::filesystem::perms::owner_all, ignored);
  // Only the modules named here: a socket of its own that takes any local client, a sink
  // that plays in real time into nothing, and a capture source on that sink's monitor (SDL
  // lists no monitors as capture devices, a remapped source it does).
  const std::string socket = (folder_ / "native").string();
  // The stream is a temporary, closed at the end of this statement, so the script is complete on
  // disk before the server reads it. The sink has to be loaded before the remapped source, whose
  // master is that sink's monitor.
  std::ofstream(folder_ / "server.pa")
      << "load-module module-native-protocol-unix socket=" << socket << " auth-anonymous=1\n"
      << "load-module module-null-sink sink_name=" << kSinkName
      << " rate=48000 channels=1 channel_map=mono\n"
      << "load-module module-remap-source source_name=" << kSourceName << " master=" << kSinkName
      << ".monitor channels=1 channel_map=mono master_channel_map=mono"
      << " source_properties=device.description=" << kSourceDescription << "\n"
      << "set-default-source " << kSourceName << "\n";
  // Without this a pactl call made before the server listens could start another server by itself.
  std::ofstream(folder_ / "client.conf") << "autospawn = no\n";

  const std::string home = folder_.string();
  // This is the child's whole environment. Only PATH is taken over from the test process, so the
  // user's PulseAudio variables do not reach the server.
  std::vector<std::string> environment = {
      "PATH=" + std::string(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin"),
      "HOME=" + home,
      "XDG_CONFIG_HOME=" + (folder_ / "config").string(),
      "XDG_RUNTIME_DIR=" + (folder_ / "run").string(),
      "PULSE_RUNTIME_PATH=" + (folder_ / "run").string(),
      "PULSE_STATE_PATH=" + (folder_ / "state").string(),
      "DBUS_SESSION_BUS_ADDRESS=disabled:"};
  // -n: no default script; as root --system=false keeps it a per-user server in this folder.
  std::vector<std::string> args = {"pulseaudio",
                                   "-n",
                                   "--daemonize=no",
                                   "--system=false",
                                   "--exit-idle-time=-1",
                                   "--disallow-exit",
                                   "--use-pid-file=no",
                                   "--disable-shm=yes",
                                   "--log-target=stderr",
                                   "-F",
                                   (folder_ / "server.pa").string()};
  // The pointers lead into the strings of args and environment, so neither vector may change until
  // posix_spawnp has returned.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);

  const std::string log = (folder_ / "server.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The actions run in the order they were added: standard output must already be the log when
  // standard error is made a copy of it.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A process group of its own, so Stop reaches anything it starts.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose id is the child's own pid, which is what lets Stop signal the
  // group as -pid_.
  posix_spawnattr_setpgroup(&attributes, 0);
  const int spawned =
      posix_spawnp(&pid_, "pulseaudio", &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawnp returns the error number itself and may leave pid_ unspecified on failure, hence
  // the reset before returning.
  if (spawned != 0) {
    pid_ = -1;
    error = "cannot start pulseaudio";
    return false;
  }

  const auto end = std::chrono::steady_clock::now() + kStartTimeout;
  std::string output;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    // A server that dies early, for example on a bad script, is reported at once instead of after
    // the full timeout. This call has also reaped it, so pid_ must be forgotten or Stop could
    // signal a reused id.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error = "pulseaudio ended at start-up: " + FileText(log);
      return false;
    }
    // An answer alone is not enough: the source comes from the last module loaded, so its name in
    // the list shows that the script got that far.
    if (RunCommand(ClientPrefix() + "pactl list short sources 2>/dev/null", output) == 0 &&
        output.find(kSourceName) != std::string::npos) {
      return true;
    }
    std::this_thread::sleep_for(50ms);
  }
  // Stopping first lets the log quoted below include what the server wrote while shutting down.
  Stop();
  error = "pulseaudio did not answer on its socket: " + FileText(log);
  return false;
}

void PulseServer::Stop() {
  // The guard matters for more than speed: with pid_ at -1 the call below would signal process 1,
  // and with 0 the test's own group.
  if (pid_ <= 0) return;
  kill(-pid_, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + kStopTimeout;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // The group can outlive its leader. When nobody is left in it the call merely fails, and
      // that is ignored.
      kill(-pid_, SIGKILL);  // whatever it left in its group
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(20ms);
  }
  kill(-pid_, SIGKILL);
  // SIGKILL cannot be caught, so this wait may block without a time limit of its own.
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

}  // namespace sonotrace::test_support
