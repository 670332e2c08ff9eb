// --on-event's runner with real commands: the words of a command line, a burst of events
// with a few jobs (none lost, never more at once than allowed), a remark made of shell
// syntax that reaches the command as data, a command over its time limit ended with what it
// started, and failures said with their status and first line of standard error.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/integrations/event_hook/command_words.h"
#include "host/integrations/event_hook/event_hook_runner.h"
#include "support/child_process.h"
#include "support/test_machine.h"

namespace sonotrace::host::integrations {
namespace {

using namespace std::chrono_literals;
using test_support::TempDirectory;

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ListenerEvent Event(int pattern, int64_t peak_samples, std::string remark = "Doorbell") {
  ListenerEvent event;
  event.event = {.pattern = static_cast<uint8_t>(pattern),
                 .slot = 0,
                 .start_samples = peak_samples - 512,
                 .peak_samples = peak_samples,
                 .end_samples = peak_samples + 512,
                 .peak_likeness = 40};
  event.remark = std::move(remark);
  event.time = "2027-01-02T10:00:00.000+00:00";
  event.input = "door.wav";
  return event;
}

EventHookRunner::Options Running(std::vector<std::string> command, int jobs = 4,
                                 std::chrono::milliseconds limit = 10s) {
  EventHookRunner::Options options;
  options.command = std::move(command);
  options.jobs = jobs;
  options.time_limit = limit;
  return options;
}

// What the runner says, kept for the test.
struct SaidLines {
  std::mutex mutex;
  std::vector<std::string> lines;
  EventHookRunner::Say Sink() {
    return [this](const std::string& line) {
      const std::lock_guard lock(mutex);
      lines.push_back(line);
    };
  }
};

TEST(CommandWordsTest, QuotesGroupWordsAndNothingIsExpanded) {
  struct Case {
    const char* command;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"notify-send  sound\theard", {"notify-send", "sound", "heard"}},
      {"say 'two words' \"and three words\"", {"say", "two words", "and three words"}},
      {"echo $(id) `id` $HOME *.wav ~ ;|&",
       {"echo", "$(id)", "`id`", "$HOME", "*.wav", "~", ";|&"}},
      {"a'b'\"c\"d", {"abcd"}},
      {"x '' \"\"", {"x", "", ""}},
      {R"(x "say \"hi\" \\ \n" 'it\'s')", {"x", R"(say "hi" \ \n)", R"(it\s')"}},
      {R"(x a\ b \$HOME)", {"x", "a b", "$HOME"}},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto words = SplitCommandWords(c.command, error);
    if (std::string(c.command).find("it\\'s") != std::string::npos) {
      // A backslash does not escape inside single quotes: the quote after it closes them,
      // which leaves the last quote open.
      EXPECT_FALSE(words) << c.command;
      continue;
    }
    ASSERT_TRUE(words) << c.command << ": " << error;
    EXPECT_EQ(*words, c.words) << c.command;
  }
  for (const char* bad : {"", "   ", "say 'open", "say \"open", "say end\\"}) {
    std::string error;
    EXPECT_FALSE(SplitCommandWords(bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(EventHookRunnerTest, ABurstOfEventsWithFourJobsLosesNoneAndRunsAtMostFourAtOnce) {
  TempDirectory folder;
  const std::string dir = folder.path().string();
  // Each run keeps its input under the event's peak and marks its start and end in a log,
  // with a pause between, so that runs overlap when the runner lets them.
  const std::string script =
      "cat > \"$0/in_$SONOTRACE_PEAK_SAMPLES.json\"; echo \"+ $(date +%s%N)\" >> \"$0/log\"; "
      "sleep 0.02; echo \"- $(date +%s%N)\" >> \"$0/log\"";
  SaidLines said;
  EventHookRunner runner(Running({"/bin/sh", "-c", script, dir}, 4), said.Sink());
  for (int n = 0; n < 100; ++n) runner.OnEvent(Event(7, 1000 + n));
  runner.Stop();
  EXPECT_EQ(runner.dropped(), 0u);
  EXPECT_TRUE(said.lines.empty()) << said.lines.front();
  for (int n = 0; n < 100; ++n) {
    const std::string input = Slurp(folder.path() / ("in_" + std::to_string(1000 + n) + ".json"));
    ASSERT_FALSE(input.empty()) << n;
    const nlohmann::json record = nlohmann::json::parse(input);
    EXPECT_EQ(record["peak_samples"], 1000 + n);
    EXPECT_EQ(record["remark"], "Doorbell");
  }
  // The log's marks in time order: never more than four runs between their marks.
  std::vector<std::pair<long long, int>> marks;
  std::ifstream log(folder.path() / "log");
  for (std::string sign, when; log >> sign >> when;) {
    marks.emplace_back(std::stoll(when), sign == "+" ? 1 : -1);
  }
  ASSERT_EQ(marks.size(), 200u);
  std::sort(marks.begin(), marks.end(), [](const auto& a, const auto& b) {
    return a.first < b.first || (a.first == b.first && a.second < b.second);
  });
  int running = 0;
  int most = 0;
  for (const auto& [when, step] : marks) most = std::max(most, running += step);
  EXPECT_LE(most, 4);
  EXPECT_GE(most, 2) << "the runs never overlapped";
}

TEST(EventHookRunnerTest, ARemarkMadeOfShellSyntaxReachesTheCommandAsData) {
  TempDirectory folder;
  const std::string dir = folder.path().string();
  const std::string remark =
      "$(touch " + dir + "/owned) `touch " + dir + "/owned2` \"q\" 'x'\n; rm -rf / #";
  // The command writes what it got, byte for byte: the variable and its standard input.
  SaidLines said;
  setenv("SONOTRACE_MQTT_PASSWORD", "hunter2-secret", 1);
  EventHookRunner::Options options =
      Running({"/bin/sh", "-c",
               "printf %s \"$SONOTRACE_REMARK\" > \"$0/remark\"; cat > \"$0/input\"; "
               "env > \"$0/env\"",
               dir});
  options.hidden_variables = {"SONOTRACE_MQTT_PASSWORD"};
  EventHookRunner runner(std::move(options), said.Sink());
  runner.OnEvent(Event(3, 6143, remark));
  runner.Stop();
  unsetenv("SONOTRACE_MQTT_PASSWORD");
  EXPECT_TRUE(said.lines.empty()) << said.lines.front();
  EXPECT_EQ(Slurp(folder.path() / "remark"), remark);
  const nlohmann::json input = nlohmann::json::parse(Slurp(folder.path() / "input"));
  EXPECT_EQ(input["remark"], remark);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "owned"));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "owned2"));
  const std::string environment = Slurp(folder.path() / "env");
  EXPECT_NE(environment.find("SONOTRACE_PATTERN=3\n"), std::string::npos);
  EXPECT_NE(environment.find("SONOTRACE_PEAK_SECONDS=1.0\n"), std::string::npos);
  EXPECT_NE(environment.find("SONOTRACE_PEAK_LIKENESS=40\n"), std::string::npos);
  EXPECT_NE(environment.find("SONOTRACE_INPUT=door.wav\n"), std::string::npos);
  EXPECT_NE(environment.find("SONOTRACE_EVENT={"), std::string::npos);
  EXPECT_EQ(environment.find("hunter2-secret"), std::string::npos) << "the password leaked";
}

TEST(EventHookRunnerTest, ACommandOverItsTimeLimitIsEndedWithWhatItStarted) {
  TempDirectory folder;
  // A shell that starts a sleep of its own: the limit must end both. The sleep's length names
  // this process, so another run of the suite at the same time is not taken for it.
  const std::string marker = "91." + std::to_string(100000 + getpid() % 900000);
  SaidLines said;
  EventHookRunner runner(
      Running({"/bin/sh", "-c", "echo 'still working' >&2; sleep " + marker + "; true"}, 4, 300ms),
      said.Sink());
  const auto start = std::chrono::steady_clock::now();
  runner.OnEvent(Event(5, 12287));
  runner.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  ASSERT_EQ(said.lines.size(), 1u);
  EXPECT_EQ(said.lines[0],
            "--on-event for pattern 5 at 2.000 s: ended after its time limit of 0.3 s: still "
            "working");
  EXPECT_FALSE(test_support::ProcessWithCommandLineRuns("sleep " + marker));
}

TEST(EventHookRunnerTest, AFailureIsSaidWithItsStatusAndTheFirstLineOfItsStandardError) {
  struct Case {
    std::vector<std::string> command;
    std::string said;  // after "--on-event for pattern 2 at 1.000 s: "
  };
  const Case cases[] = {
      {{"/bin/sh", "-c", "echo 'no network' >&2; echo 'second line' >&2; exit 3"},
       "exit status 3: no network"},
      {{"/bin/sh", "-c", "printf 'bad \\033[31mred\\033[0m\\n' >&2; exit 1"},
       "exit status 1: bad ?[31mred?[0m"},
      {{"/bin/sh", "-c", "kill -TERM $$"}, "killed by signal 15"},
      {{"/nonexistent/notify"}, "cannot run /nonexistent/notify: No such file or directory"},
      {{"/bin/sh", "-c", "exec 0<&-; echo quiet; exit 0"}, ""},  // success says nothing
  };
  for (const Case& c : cases) {
    SaidLines said;
    EventHookRunner runner(Running(c.command), said.Sink());
    runner.OnEvent(Event(2, 6144));
    runner.Stop();
    if (c.said.empty()) {
      EXPECT_TRUE(said.lines.empty()) << said.lines.front();
      continue;
    }
    ASSERT_EQ(said.lines.size(), 1u) << c.command.back();
    EXPECT_EQ(said.lines[0], "--on-event for pattern 2 at 1.000 s: " + c.said);
  }
}

TEST(EventHookRunnerTest, AFullQueueDropsAndCountsWhatDoesNotFit) {
  SaidLines said;
  EventHookRunner::Options options = Running({"/bin/sh", "-c", "sleep 0.2"}, 1);
  options.queue_events = 3;
  EventHookRunner runner(std::move(options), said.Sink());
  for (int n = 0; n < 10; ++n) runner.OnEvent(Event(1, 256 * n + 255));
  runner.Stop();
  // One runs at once; of the rest, three wait and the others are dropped. The first may or
  // may not have left the queue when the burst arrives.
  EXPECT_GE(runner.dropped(), 6u);
  EXPECT_LE(runner.dropped(), 7u);
  ASSERT_FALSE(said.lines.empty());
  EXPECT_NE(said.lines.back().find("events were dropped"), std::string::npos) << said.lines.back();
}

}  // namespace
}  // namespace sonotrace::host::integrations
