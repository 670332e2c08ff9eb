/*
 * Checks how a host command line becomes either a set of options or a one-line error, with real
 * files on disk behind the path options. The fixture builds a small directory for each of its
 * tests, and its Parse puts that directory's path in place of "@", so a table can name files whose
 * place is known only at run time. A table row pairs a command line with a check of the options or
 * with a piece of the expected error. The path tests add links or a mount before they parse,
 * because the answer depends on what the disk holds at that moment.
 */
#include "host/cli/host_options.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace sonotrace::host {
namespace {

namespace fs = std::filesystem;

// Existing files for the options that read one: "rec.wav", "events.txt" and a directory
// "lib" in a fresh temporary directory.
class HostOptionsTest : public ::testing::Test {
 protected:
  HostOptionsTest() {
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string and not
    // a literal. The fresh name keeps tests that run at the same time out of each other's files.
    std::string pattern = (fs::temp_directory_path() / "host_options_XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    // One byte is enough here: the tests ask whether a path exists and what kind it is, and no
    // test expects the content to be a recording or a script. The unnamed stream closes at the end
    // of the statement, so the file is complete before a parse looks at it.
    std::ofstream(dir_ / "rec.wav") << "x";
    std::ofstream(dir_ / "events.txt") << "x";
    fs::create_directory(dir_ / "lib");
  }
  ~HostOptionsTest() override {
    // The overload with an error code does not report a failed removal by throwing, which in a
    // destructor would end the whole test program.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // Arguments with "@" standing for the temporary directory.
  HostOptionsResult Parse(const std::vector<std::string>& args) {
    // Owns the expanded text for as long as the parser reads it, since the views made below only
    // point into these strings.
    std::vector<std::string> expanded;
    for (std::string arg : args) {
      // Replaces the first "@" of an argument and leaves the rest: "--input=@/rec.wav" becomes
      // "--input=" followed by the directory and "/rec.wav". An argument without "@" passes
      // unchanged, so a bare file name in it is looked up in the working directory.
      if (const auto at = arg.find('@'); at != std::string::npos) {
        arg.replace(at, 1, dir_.string());
      }
      expanded.push_back(std::move(arg));
    }
    // Made only after the last push_back. When the vector grows it moves its strings, and a short
    // string carries its characters with it, so a view taken earlier could point at freed memory.
    const std::vector<std::string_view> views(expanded.begin(), expanded.end());
    return ParseHostOptions(views);
  }

  fs::path dir_;
};

// Pins what a user gets by typing nothing. A changed default has to be changed here too, and the
// other tables do not notice it, because their rows look at just the fields they set.
TEST_F(HostOptionsTest, DefaultsWithoutArguments) {
  const HostOptionsResult result = Parse({});
  ASSERT_TRUE(result.ok()) << result.error;
  const HostOptions& o = result.options;
  EXPECT_FALSE(o.events_file.has_value());
  EXPECT_DOUBLE_EQ(o.event_window_seconds, 2.0);
  EXPECT_EQ(o.command, HostCommand::kRun);
  // No arguments give a truly empty tail, without the leading space that a tail with text has.
  EXPECT_EQ(o.command_tail, "");
  EXPECT_EQ(o.scale, 2);
  EXPECT_FALSE(o.headless);
  EXPECT_FALSE(o.input_file.has_value());
  EXPECT_FALSE(o.directory.has_value());
  EXPECT_EQ(o.cpu, CpuModel::kMmx);
  EXPECT_TRUE(o.mouse);
  EXPECT_TRUE(o.virtual_dma);
  EXPECT_EQ(o.card.base_port, 0x220);
  EXPECT_EQ(o.card.irq, std::optional<uint8_t>(5));
  EXPECT_EQ(o.card.dma8, 1);
  EXPECT_EQ(o.card.dma16, std::optional<uint8_t>(5));
  EXPECT_EQ(o.card.dsp_major, 4);
  EXPECT_EQ(o.card.dsp_minor, 13);
  EXPECT_EQ(o.card.dsp_reset, DspResetBehaviour::kNormal);
}

// Accepted command lines, each with a check of the fields it is about. The checks that compare
// paths capture the fixture by reference to reach dir_; they run inside this test, so the fixture
// is still alive.
TEST_F(HostOptionsTest, GoodCommandLines) {
  struct Case {
    std::vector<std::string> args;
    std::function<void(const HostOptions&)> check;
  };
  // Several rows sit on a limit. 125 letters give a tail of 126 with its leading space, the
  // longest that is accepted; the table of bad lines has the next length up. Two --scale options
  // show that the later one wins.
  const Case cases[] = {
      {{"--input=@/rec.wav", "--headless", "/i", "/a", "/p3,7"},
       [&](const HostOptions& o) {
         EXPECT_EQ(o.input_file, dir_ / "rec.wav");
         EXPECT_TRUE(o.headless);
         // The tail is built as DOS programs see it: a space before each argument, the first one
         // included. Host options taken before it leave no trace in it.
         EXPECT_EQ(o.command_tail, " /i /a /p3,7");
       }},
      // The first argument without "--" ends the host options, even if later ones have it.
      {{"/i", "--headless"},
       [](const HostOptions& o) {
         // The same word that sets headless in the row above is plain text here, because "/i" has
         // already ended the host options. A lone "--" ends them too but is itself dropped, while
         // "-x" with one dash counts as program text.
         EXPECT_FALSE(o.headless);
         EXPECT_EQ(o.command_tail, " /i --headless");
       }},
      {{"--", "--x"}, [](const HostOptions& o) { EXPECT_EQ(o.command_tail, " --x"); }},
      {{"-x", "/a"}, [](const HostOptions& o) { EXPECT_EQ(o.command_tail, " -x /a"); }},
      {{std::string(125, 'x')},
       [](const HostOptions& o) { EXPECT_EQ(o.command_tail.size(), 126u); }},
      {{"--scale=3", "--scale=1"}, [](const HostOptions& o) { EXPECT_EQ(o.scale, 1); }},
      {{"--clock=2000-02-29T23:59:59"},
       [](const HostOptions& o) {
         // 29 February is valid because 2000 is divisible by 400, and the time is the last second
         // of the day. The bad lines hold the counterparts: 29 February 2001 and hour 24.
         EXPECT_EQ(o.clock, (ClockStart{2000, 2, 29, 23, 59, 59}));
       }},
      {{"--sb-base=0x240", "--sb-irq=10", "--sb-dma8=3", "--sb-dma16=none", "--dsp-version=4.05",
        "--dsp-reset=late"},
       [](const HostOptions& o) {
         EXPECT_EQ(o.card.base_port, 0x240);
         EXPECT_EQ(o.card.irq, std::optional<uint8_t>(10));
         EXPECT_EQ(o.card.dma8, 3);
         // "none" leaves the field empty, which differs from leaving the option out: the default
         // is channel 5.
         EXPECT_FALSE(o.card.dma16.has_value());
         EXPECT_EQ(o.card.dsp_major, 4);
         // The digits after the point are a two-digit number, so 4.05 is minor version 5. "4.5" is
         // refused instead of being read as either 5 or 50.
         EXPECT_EQ(o.card.dsp_minor, 5);
         EXPECT_EQ(o.card.dsp_reset, DspResetBehaviour::kLate);
       }},
      {{"--sb-base=280", "--sb-irq=none", "--sb-dma16=7", "--dsp-version=3.02",
        "--dsp-reset=never"},
       [](const HostOptions& o) {
         EXPECT_FALSE(o.card.irq.has_value());
         // The port is read as hexadecimal with or without "0x": "280" is 0x280, not decimal 280,
         // which would be 0x118.
         EXPECT_EQ(o.card.base_port, 0x280);
         EXPECT_EQ(o.card.dma16, std::optional<uint8_t>(7));
         EXPECT_EQ(o.card.dsp_major, 3);
         EXPECT_EQ(o.card.dsp_reset, DspResetBehaviour::kNever);
       }},
      {{"--cpu=386", "--no-mouse", "--no-vds"},
       [](const HostOptions& o) {
         EXPECT_EQ(o.cpu, CpuModel::k386);
         EXPECT_FALSE(o.mouse);
         EXPECT_FALSE(o.virtual_dma);
       }},
      {{"--cpu=486"}, [](const HostOptions& o) { EXPECT_EQ(o.cpu, CpuModel::k486); }},
      {{"--fast"},
       [](const HostOptions& o) {
         EXPECT_TRUE(o.fast);
         // --fast is more than its own flag: the run must also come out as not realtime and as
         // batch. The next row shows that batch can be turned off by itself.
         EXPECT_FALSE(o.realtime);
         EXPECT_TRUE(o.batch);
       }},
      {{"--no-batch"}, [](const HostOptions& o) { EXPECT_FALSE(o.batch); }},
      {{"--audio-in=USB Mic", "--audio-out=hw:1", "--realtime", "--monitor", "--list-devices"},
       [](const HostOptions& o) {
         // The space and, in the next field, the colon belong to the device name; a value is not
         // split at either.
         EXPECT_EQ(o.audio_in_device, "USB Mic");
         EXPECT_EQ(o.audio_out_device, "hw:1");
         EXPECT_TRUE(o.realtime);
         EXPECT_TRUE(o.monitor);
         EXPECT_EQ(o.command, HostCommand::kListDevices);
       }},
      // A per-source input is a file when it has a directory or names an existing file.
      {{"--line=@/rec.wav", "--cd=Line In 2", "--mic=events.txt"},
       [&](const HostOptions& o) {
         // The fields are dereferenced below, so a missing one has to stop here. ASSERT leaves
         // only this lambda, and the loop then goes on with the next row.
         ASSERT_TRUE(o.line_input && o.cd_input && o.mic_input);
         EXPECT_EQ(o.line_input->kind, SourceInput::Kind::kFile);
         EXPECT_EQ(o.line_input->name, (dir_ / "rec.wav").string());
         EXPECT_EQ(o.cd_input->kind, SourceInput::Kind::kDevice);
         EXPECT_EQ(o.cd_input->name, "Line In 2");
         // This row has no "@" on purpose: events.txt exists in the temporary directory but is
         // looked up in the working directory. Running the test from a directory that holds such a
         // file would make it a kFile.
         EXPECT_EQ(o.mic_input->kind, SourceInput::Kind::kDevice);  // no such file here
       }},
      {{"--dir=@/lib", "--script=@/events.txt", "--report=@/r.json", "--likeness=@/l.csv",
        "--events=@/e.json", "--event-window=0.5", "--output-wav=@/out.wav",
        "--screenshot-png=@/s.png", "/i"},
       [&](const HostOptions& o) {
         // The directory and the script must exist already, as must the folder of each output. The
         // output files themselves need not: none of r.json, l.csv, e.json, out.wav and s.png is
         // there when the line is parsed.
         EXPECT_EQ(o.directory, dir_ / "lib");
         EXPECT_EQ(o.script_file, dir_ / "events.txt");
         EXPECT_EQ(o.report_file, dir_ / "r.json");
         EXPECT_EQ(o.likeness_file, dir_ / "l.csv");
         EXPECT_EQ(o.events_file, dir_ / "e.json");
         EXPECT_DOUBLE_EQ(o.event_window_seconds, 0.5);
         EXPECT_EQ(o.output_wav, dir_ / "out.wav");
         EXPECT_EQ(o.screenshot_png, dir_ / "s.png");
       }},
      {{"--import-pattern=7", "--from=@/rec.wav", "--at=12.5", "--remark=Звонок 1", "--replace"},
       [&](const HostOptions& o) {
         EXPECT_EQ(o.command, HostCommand::kImportPattern);
         ASSERT_TRUE(o.import_pattern.has_value());
         EXPECT_EQ(o.import_pattern->number, 7);
         EXPECT_EQ(o.import_pattern->from, dir_ / "rec.wav");
         EXPECT_DOUBLE_EQ(o.import_pattern->at_seconds, 12.5);
         // The remark arrives as UTF-8 and is kept in code page 866, one byte per letter: the 14
         // bytes of the argument become 8. A letter the code page lacks is an error, as the
         // "caf\xC3\xA9" row among the bad lines shows.
         EXPECT_EQ(o.import_pattern->remark_cp866, std::string("\x87\xA2\xAE\xAD\xAE\xAA 1"));
         EXPECT_TRUE(o.import_pattern->replace);
       }},
      {{"--dos-fault=write:3", "--dos-fault=short-write:5", "--dos-fault=rmdir:1"},
       [](const HostOptions& o) {
         using platform::DosOperation;
         // A repeated --dos-fault adds to the list in command-line order, where a repeated --scale
         // replaces the earlier value.
         ASSERT_EQ(o.dos_faults.size(), 3u);
         EXPECT_EQ(o.dos_faults[0].operation, DosOperation::kWrite);
         EXPECT_EQ(o.dos_faults[0].nth, 3u);
         EXPECT_FALSE(o.dos_faults[0].short_write);
         EXPECT_EQ(o.dos_faults[1].operation, DosOperation::kWrite);
         EXPECT_EQ(o.dos_faults[1].nth, 5u);
         // "short-write" is no operation of its own: it is kWrite with this flag set, and the
         // plain "write" above has the flag clear. Code that handles kWrite has to look at both
         // fields.
         EXPECT_TRUE(o.dos_faults[1].short_write);
         EXPECT_EQ(o.dos_faults[2].operation, DosOperation::kRemoveDirectory);
       }},
      {{"--http=8080"},
       [](const HostOptions& o) {
         ASSERT_TRUE(o.http.has_value());
         EXPECT_EQ(o.http->host, "127.0.0.1");
         EXPECT_EQ(o.http->port, 8080);
         EXPECT_FALSE(o.http_token_file.has_value());
       }},
      // Any address is served with a token; the file must exist when the line is read.
      {{"--http=0.0.0.0:80", "--http-token-file=@/events.txt"},
       [&](const HostOptions& o) {
         ASSERT_TRUE(o.http.has_value());
         EXPECT_EQ(o.http->host, "0.0.0.0");
         EXPECT_EQ(o.http_token_file, dir_ / "events.txt");
       }},
      {{"--benchmark"},
       [](const HostOptions& o) { EXPECT_EQ(o.command, HostCommand::kBenchmark); }},
      {{"--list-patterns", "--dir=@/lib"},
       [](const HostOptions& o) { EXPECT_EQ(o.command, HostCommand::kListPatterns); }},
      // --help answers whatever else the line holds: bad options, a tail that is too long.
      {{"--benchmark", "--help", std::string(200, 'x')},
       [](const HostOptions& o) { EXPECT_EQ(o.command, HostCommand::kHelp); }},
      {{"--bogus", "--scale=0", "--help"},
       [](const HostOptions& o) { EXPECT_EQ(o.command, HostCommand::kHelp); }},
      {{"--version", "--list-patterns"},
       [](const HostOptions& o) { EXPECT_EQ(o.command, HostCommand::kVersion); }},
      {{"--mqtt=broker.lan"},
       [](const HostOptions& o) {
         EXPECT_EQ(o.mqtt.host, "broker.lan");
         // Zero can stand for "not given" because a port typed as 0 is refused, so the two cannot
         // be confused.
         EXPECT_EQ(o.mqtt.port, 0);  // the default of plain or TLS
         EXPECT_EQ(o.mqtt.topic_prefix, "");
         EXPECT_EQ(o.mqtt.discovery_prefix, "homeassistant");
         EXPECT_TRUE(o.event_hook.command.empty());
       }},
      {{"--mqtt=10.0.0.2:1884", "--mqtt-topic=home/door", "--mqtt-user=ear",
        "--mqtt-password-file=@/events.txt", "--mqtt-tls-ca=@/rec.wav", "--mqtt-discovery=off"},
       [&](const HostOptions& o) {
         EXPECT_EQ(o.mqtt.host, "10.0.0.2");
         EXPECT_EQ(o.mqtt.port, 1884);
         EXPECT_EQ(o.mqtt.topic_prefix, "home/door");
         EXPECT_EQ(o.mqtt.user, "ear");
         EXPECT_EQ(o.mqtt.password_file, dir_ / "events.txt");
         EXPECT_EQ(o.mqtt.tls_ca, dir_ / "rec.wav");
         // "off" is stored as an empty prefix, so an empty string here means that discovery is
         // disabled. Leaving the option out gives "homeassistant" instead, as the row above
         // checks.
         EXPECT_EQ(o.mqtt.discovery_prefix, "");
       }},
      // The views in their fixed order whatever the list's; speed 1 and repeats dropped, the
      // others kept in their order.
      {{"--likeness=@/l.csv", "--event-view=signed,masked",
        "--event-speeds=1.02,0.98,1,1.02,1.1,0.9"},
       [](const HostOptions& o) {
         EXPECT_EQ(o.event_views, (std::vector<EventView>{EventView::kMasked, EventView::kSigned}));
         // Traced: 1.02 and 0.98 are kept, 1 is dropped, the second 1.02 is a repeat, and 1.1 and
         // 0.9 are kept. Those last two are also the ends of the allowed range, so both ends are
         // inclusive.
         EXPECT_EQ(o.event_speeds, (std::vector<double>{1.02, 0.98, 1.1, 0.9}));
       }},
      {{"--events=@/e.json", "--event-speeds=1"},
       [](const HostOptions& o) {
         // A list holding just 1 is valid and leaves nothing, the same state as not giving the
         // option.
         EXPECT_TRUE(o.event_views.empty());
         EXPECT_TRUE(o.event_speeds.empty());
         EXPECT_FALSE(o.event_consistency);
       }},
      // Three turns is the shortest window that still waits for a record's consistency.
      {{"--events=@/e.json", "--event-consistency", "--event-window=0.125"},
       [](const HostOptions& o) { EXPECT_TRUE(o.event_consistency); }},
      // An IPv6 address has colons of its own: no port is taken from it.
      {{"--mqtt=::1"}, [](const HostOptions& o) { EXPECT_EQ(o.mqtt.host, "::1"); }},
      {{"--on-event=notify 'the door' \"bell \\\"2\\\"\" $(x)", "--on-event-jobs=2",
        "--on-event-timeout=1.5"},
       [](const HostOptions& o) {
         // The command is split into words without a shell. Single and double quotes group words
         // and are removed, a backslash keeps a quote inside double quotes, and $(x) stays four
         // literal characters, so nothing in it is run or expanded.
         EXPECT_EQ(o.event_hook.command,
                   (std::vector<std::string>{"notify", "the door", "bell \"2\"", "$(x)"}));
         EXPECT_EQ(o.event_hook.jobs, 2);
         EXPECT_DOUBLE_EQ(o.event_hook.time_limit_seconds, 1.5);
       }},
  };
  for (const Case& c : cases) {
    const HostOptionsResult result = Parse(c.args);
    // The options are worth checking only after a successful parse, so a refused row ends the
    // test. The message shows the row's first argument, which means a row must have at least one.
    ASSERT_TRUE(result.ok()) << c.args.front() << ": " << result.error;
    c.check(result.options);
  }
}

// Refused command lines, each with a piece of its error. Beyond the wording, a row fixes which
// complaint wins: a line with two faults would have to name the one written here.
TEST_F(HostOptionsTest, BadCommandLinesGiveOneLine) {
  struct Case {
    std::vector<std::string> args;
    // A piece and not the whole message, so that a row can skip the temporary path, which differs
    // from run to run.
    std::string error_part;
  };
  // Many rows sit one step past a limit: port 65536, scale 0 and 9, nine speeds where eight are
  // allowed, a window of 0.12 s where 0.125 is needed. 126 letters fail because the leading space
  // makes 127. Numbers are read strictly: "2x", "+2" and "1e3" are refused although common
  // conversion functions would take some or all of each.
  const Case cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--Headless"}, "unknown option --Headless"},
      {{"--headless=yes"}, "--headless takes no value"},
      {{"--scale"}, "--scale needs a value: --scale=N"},
      {{"--input="}, "--input needs a value"},
      {{"--input=@/missing.wav"}, "missing.wav: no such file"},
      {{"--input=@/lib"}, "is a directory"},
      {{"--script=@/none.txt"}, "none.txt: no such file"},
      {{"--line=@/none.wav"}, "none.wav: no such file"},
      {{"--dir=@/nowhere"}, "no such directory"},
      {{"--report=@/nowhere/r.json"}, "does not exist"},
      {{"--likeness=@/lib"}, "is a directory"},
      {{"--events=@/nowhere/e.json"}, "does not exist"},
      {{"--http=0.0.0.0:8080"}, "an address other than loopback needs --http-token-file"},
      {{"--http=192.168.1.5:8080"}, "an address other than loopback needs --http-token-file"},
      {{"--http=[::]:8080"}, "an address other than loopback needs --http-token-file"},
      {{"--http=8080x"}, "give PORT, ADDR:PORT"},
      {{"--http=::1:8080"}, "give PORT, ADDR:PORT"},
      {{"--http=65536"}, "give PORT, ADDR:PORT"},
      {{"--http=a/b:80"}, "give PORT, ADDR:PORT"},
      {{"--http=8080", "--http-token-file=@/missing"}, "no such file"},
      {{"--http-token-file=@/events.txt"}, "belongs to --http"},
      {{"--event-consistency"},
       "--event-consistency belongs to --events=FILE, --likeness=FILE, --mqtt, --on-event or "
       "--http"},
      {{"--events=@/e.json", "--event-consistency", "--event-window=0.12"},
       "--event-consistency needs an --event-window of at least 0.125 seconds (three turns)"},
      {{"--event-view=masked"},
       "--event-view belongs to --events=FILE, --likeness=FILE, --mqtt, --on-event or --http"},
      {{"--event-speeds=1.01"},
       "--event-speeds belongs to --events=FILE, --likeness=FILE, --mqtt, --on-event or --http"},
      {{"--likeness=@/l.csv", "--event-view=specified"}, "from masked and signed"},
      {{"--likeness=@/l.csv", "--event-view=masked,,signed"}, "from masked and signed"},
      {{"--likeness=@/l.csv", "--event-view="}, "--event-view needs a value"},
      {{"--likeness=@/l.csv", "--event-view=masked,masked"}, "masked is listed twice"},
      {{"--likeness=@/l.csv", "--event-speeds=1.11"}, "from 0.9 to 1.1"},
      {{"--likeness=@/l.csv", "--event-speeds=0.89"}, "from 0.9 to 1.1"},
      {{"--likeness=@/l.csv", "--event-speeds=1.01,x"}, "from 0.9 to 1.1"},
      {{"--likeness=@/l.csv", "--event-speeds=-1"}, "from 0.9 to 1.1"},
      {{"--likeness=@/l.csv", "--event-speeds=0.91,0.92,0.93,0.94,0.95,0.96,0.97,0.98,0.99"},
       "at most 8 speeds besides 1"},
      {{"--event-window=-1"}, "from 0 to 3600"},
      {{"--event-window=3601"}, "from 0 to 3600"},
      {{"--event-window=2s"}, "from 0 to 3600"},
      {{"--scale=0"}, "1 to 8"},
      {{"--scale=9"}, "1 to 8"},
      {{"--scale=2x"}, "1 to 8"},
      {{"--scale=+2"}, "1 to 8"},
      {{"--clock=2001-02-29T00:00:00"}, "YYYY-MM-DDTHH:MM:SS"},
      {{"--clock=2000-13-01T00:00:00"}, "YYYY-MM-DDTHH:MM:SS"},
      {{"--clock=2000-00-01T00:00:00"}, "YYYY-MM-DDTHH:MM:SS"},
      {{"--clock=2000-04-31T00:00:00"}, "YYYY-MM-DDTHH:MM:SS"},
      {{"--clock=2000-04-00T00:00:00"}, "YYYY-MM-DDTHH:MM:SS"},
      {{"--clock=2000-01-01T24:00:00"}, "YYYY-MM-DDTHH:MM:SS"},
      {{"--clock=2000-01-01 00:00:00"}, "YYYY-MM-DDTHH:MM:SS"},
      {{"--clock=1979-12-31T23:59:59"}, "YYYY-MM-DDTHH:MM:SS"},
      {{"--cpu=286"}, "386, 486 or mmx"},
      {{"--sb-base=0x230"}, "0x220, 0x240, 0x260 or 0x280"},
      {{"--sb-base=0xzz"}, "0x220, 0x240, 0x260 or 0x280"},
      {{"--sb-irq=3"}, "2, 5, 7, 10 or none"},
      {{"--sb-dma8=2"}, "0, 1 or 3"},
      {{"--sb-dma16=4"}, "5, 6, 7 or none"},
      {{"--dsp-version=4.5"}, "for example 4.05"},
      {{"--dsp-version=4"}, "for example 4.05"},
      {{"--dsp-version=13.01"}, "for example 4.05"},
      {{"--dsp-reset=sometimes"}, "normal, late or never"},
      {{"--import-pattern=0", "--from=@/rec.wav"}, "1 to 255"},
      {{"--import-pattern=256", "--from=@/rec.wav"}, "1 to 255"},
      {{"--import-pattern=7"}, "needs --from=FILE"},
      {{"--from=@/rec.wav"}, "--from belongs to --import-pattern"},
      {{"--replace"}, "--replace belongs to --import-pattern"},
      {{"--import-pattern=7", "--from=@/rec.wav", "--at=-1"}, "in seconds"},
      {{"--import-pattern=7", "--from=@/rec.wav", "--at=1e3"}, "in seconds"},
      {{"--import-pattern=7", "--from=@/rec.wav", "--at=3000000000000000"}, "from 0 to 1000000000"},
      {{"--import-pattern=7", "--from=@/rec.wav", "--remark=caf\xC3\xA9"}, "code page 866"},
      {{"--import-pattern=7", "--from=@/rec.wav", "--remark=" + std::string(33, 'r')},
       "at most 32"},
      {{"--dos-fault=write"}, "for example write:3"},
      {{"--dos-fault=write:0"}, "for example write:3"},
      {{"--dos-fault=format:1"}, "for example write:3"},
      {{"--benchmark", "--list-patterns"}, "cannot be combined"},
      {{"--benchmark", "/i"}, "this command takes none"},
      {{"--benchmark", "/i", "--help"}, "this command takes none"},  // DOS text, not --help
      {{"--input=@/rec.wav", "--audio-in=mic"}, "exclude each other"},
      {{std::string(126, 'x')}, "127 characters long; DOS allows at most 126"},
      {{"/i", std::string(130, 'x')}, "DOS allows at most 126"},
      {{"/i\r/a"}, "carriage return"},
      {{"--mqtt=broker:0"}, "from 1 to 65535"},
      {{"--mqtt=broker:port"}, "from 1 to 65535"},
      {{"--mqtt=:1883"}, "host name or address"},
      {{"--mqtt=b", "--mqtt-topic=home/+/door"}, "no +, # or empty level"},
      {{"--mqtt=b", "--mqtt-topic=home/#"}, "no +, # or empty level"},
      {{"--mqtt=b", "--mqtt-topic=home//door"}, "no +, # or empty level"},
      {{"--mqtt=b", "--mqtt-topic=/home"}, "no +, # or empty level"},
      {{"--mqtt=b", "--mqtt-discovery=ha/"}, "no +, # or empty level"},
      {{"--mqtt=b", "--mqtt-password-file=@/none"}, "none: no such file"},
      {{"--mqtt=b", "--mqtt-tls-ca=@/none.pem"}, "none.pem: no such file"},
      {{"--mqtt-user=ear"}, "--mqtt-user belongs to --mqtt=HOST"},
      {{"--mqtt-topic=a"}, "--mqtt-topic belongs to --mqtt=HOST"},
      // A password is never an option's value: the command line is readable by others.
      {{"--mqtt=b", "--mqtt-password=x"}, "unknown option --mqtt-password"},
      {{"--on-event=say 'open"}, "a single quote is not closed"},
      {{"--on-event=  "}, "the command is empty"},
      {{"--on-event=x", "--on-event-jobs=0"}, "from 1 to 64"},
      {{"--on-event=x", "--on-event-jobs=65"}, "from 1 to 64"},
      {{"--on-event=x", "--on-event-timeout=0"}, "above 0 up to 3600"},
      {{"--on-event=x", "--on-event-timeout=3601"}, "above 0 up to 3600"},
      {{"--on-event-jobs=2"}, "--on-event-jobs belongs to --on-event=COMMAND"},
  };
  for (const Case& c : cases) {
    const HostOptionsResult result = Parse(c.args);
    // Stops at the first line that is wrongly accepted, as there is then no error text to compare.
    ASSERT_FALSE(result.ok()) << c.args.front();
    EXPECT_NE(result.error.find(c.error_part), std::string::npos)
        << c.args.front() << ": " << result.error;
    // A caller can print the error as a single line, so an argument echoed in it must not bring in
    // a line break.
    EXPECT_EQ(result.error.find('\n'), std::string::npos) << result.error;
    // rfind with position 0 can match only at the very start, so this tests for a prefix; the name
    // found later in the text would not do.
    EXPECT_EQ(result.error.rfind("sonotrace: ", 0), 0u) << result.error;
  }
}

// An output option truncates its file: it may not name the input, a pattern, a check file,
// the log, a file with other hard links or another output's file. Names elsewhere, in the
// working directory too when it is the program's directory, are fine.
TEST_F(HostOptionsTest, OutputsNeverNameAnInputOrAProgramFile) {
  fs::create_directories(dir_ / "lib" / "patterns");
  std::ofstream(dir_ / "lib" / "patterns" / "patt001.wav") << "x";
  // Written in capitals while the row below asks for "listing.lst": the program's files are
  // matched without regard to case, as DOS would open them, even where the host's file system
  // tells the two names apart.
  std::ofstream(dir_ / "lib" / "LISTING.LST") << "x";
  // The copy and the alias are two ways to reach the bytes of rec.wav by another name. The hard
  // link also gives rec.wav a second name, yet the rows that use it as input must still be told
  // that it is an input, not that it has other links.
  fs::create_hard_link(dir_ / "rec.wav", dir_ / "copy.wav");
  fs::create_symlink(dir_ / "rec.wav", dir_ / "alias.wav");
  const std::string lib = "--dir=@/lib";
  struct Case {
    std::vector<std::string> args;
    std::string error_part;  // empty: accepted
  };
  // Names count even before the file exists: SONOTRAC.BMP is refused although nothing created it,
  // and out.json is caught as named twice. The match is on the full name, so patterns.json beside
  // the patterns directory is accepted. The checks folder is absent, so its row fails on the
  // missing folder first.
  const Case cases[] = {
      {{"--input=@/rec.wav", "--report=@/rec.wav"}, "is an input of the run"},
      {{"--input=@/rec.wav", "--likeness=@/alias.wav"}, "is an input of the run"},
      {{"--input=@/rec.wav", "--events=@/copy.wav"}, "is an input of the run"},
      {{"--input=@/rec.wav", "--report=@/./rec.wav"}, "is an input of the run"},
      {{"--script=@/events.txt", "--report=@/events.txt"}, "is an input of the run"},
      {{"--import-pattern=2", "--from=@/rec.wav", "--report=@/rec.wav", lib},
       "is an input of the run"},
      {{lib, "--report=@/lib/patterns/patt001.wav"}, "file of the program's directory"},
      {{lib, "--likeness=@/lib/listing.lst"}, "file of the program's directory"},
      {{lib, "--report=@/lib/checks/new.json"}, "does not exist"},
      {{lib, "--report=@/lib/SONOTRAC.BMP"}, "file of the program's directory"},
      {{"--report=@/out.json", "--likeness=@/out.json"}, "another output"},
      {{"--report=@/other.wav"}, ""},
      {{lib, "--report=@/lib/found.json", "--likeness=@/lib/rows.csv"}, ""},
      {{lib, "--report=@/lib/patterns.json"}, ""},
  };
  // An existing file is no obstacle by itself: this one has a single name and no role in the run,
  // so the row that names it is accepted.
  std::ofstream(dir_ / "other.wav") << "x";
  for (const Case& c : cases) {
    const HostOptionsResult result = Parse(c.args);
    // An accepted row needs its own branch, because searching for an empty string succeeds in any
    // text and would prove nothing.
    if (c.error_part.empty()) {
      EXPECT_TRUE(result.ok()) << c.args.back() << ": " << result.error;
      continue;
    }
    ASSERT_FALSE(result.ok()) << c.args.back();
    EXPECT_NE(result.error.find(c.error_part), std::string::npos)
        << c.args.back() << ": " << result.error;
  }
  // A hard link of any file is refused: writing it would change the other names too.
  fs::create_hard_link(dir_ / "lib" / "patterns" / "patt001.wav", dir_ / "snapshot.json");
  // No --dir is given, so the link count alone can refuse this file. The link is made after the
  // table because it gives patt001.wav a second name too, and the table expects that file to be
  // refused as one of the program's.
  const HostOptionsResult linked = Parse({"--report=@/snapshot.json"});
  ASSERT_FALSE(linked.ok());
  EXPECT_NE(linked.error.find("other hard links"), std::string::npos) << linked.error;
}

// The same directory under another path (a bind mount) is the same directory: its log,
// patterns and check files are refused through that path too, and two outputs named through
// the two paths are one file. Needs the right to mount (skipped otherwise).
TEST_F(HostOptionsTest, OutputsAreComparedWithProgramFilesByIdentityNotPath) {
  fs::create_directories(dir_ / "lib" / "patterns");
  std::ofstream(dir_ / "lib" / "listing.lst") << "x";
  // The mount point has to exist before the mount. Afterwards "view" and "lib" show the same files
  // under paths that no comparison of text, and no resolving of symbolic links, would bring
  // together.
  fs::create_directory(dir_ / "view");
  if (::mount((dir_ / "lib").c_str(), (dir_ / "view").c_str(), nullptr, MS_BIND, nullptr) != 0) {
    // Skipping returns from the test at once, before a row is parsed; the fixture still removes
    // its directory.
    GTEST_SKIP() << "cannot bind-mount here (" << std::strerror(errno) << ")";
  }
  struct Case {
    std::vector<std::string> args;
    std::string error_part;  // empty: accepted
  };
  // patt002.wav, checks and out.json do not exist, so there is no file identity to compare. What
  // must match is the identity of the folder, together with the name inside it. found.json in the
  // same folder is accepted, so sharing the folder is not enough to be refused.
  const Case cases[] = {
      {{"--dir=@/lib", "--report=@/view/listing.lst"}, "file of the program's directory"},
      {{"--dir=@/lib", "--likeness=@/view/patterns/patt002.wav"},
       "file of the program's directory"},
      {{"--dir=@/view", "--events=@/lib/checks"}, "file of the program's directory"},
      {{"--report=@/lib/out.json", "--likeness=@/view/out.json"}, "another output"},
      {{"--dir=@/lib", "--report=@/view/found.json"}, ""},
  };
  for (const Case& c : cases) {
    const HostOptionsResult result = Parse(c.args);
    if (c.error_part.empty()) {
      EXPECT_TRUE(result.ok()) << c.args.back() << ": " << result.error;
    } else {
      // EXPECT and not ASSERT, because the loop has to reach the unmount below it. An early return
      // would leave the mount in place, and the fixture's removal would then run into a busy
      // directory.
      EXPECT_FALSE(result.ok()) << c.args.back();
      EXPECT_NE(result.error.find(c.error_part), std::string::npos)
          << c.args.back() << ": " << result.error;
    }
  }
  ::umount((dir_ / "view").c_str());
}

// Ties the help text to a list kept here by hand: a new option needs a line in both. The list
// holds the start of each line, so the description after it can be reworded freely.
TEST(HostOptionsHelp, ListsEveryOptionOnItsOwnLine) {
  const std::string help = HostOptionsHelp();
  const char* options[] = {
      "--input=FILE",
      "--realtime",
      "--no-batch",
      "--fast",
      "--audio-in=DEVICE",
      "--audio-out=DEVICE",
      "--list-devices",
      "--line=",
      "--cd=",
      "--mic=",
      "--monitor",
      "--headless",
      "--scale=N",
      "--dir=PATH",
      "--clock=YYYY-MM-DDTHH:MM:SS",
      "--script=FILE",
      "--report=FILE",
      "--likeness=FILE",
      "--events=FILE",
      "--event-window=SECONDS",
      "--event-thresholds=FILE",
      "--event-exclusive",
      "--event-consistency",
      "--event-view=LIST",
      "--event-speeds=LIST",
      "--http=[ADDR:]PORT",
      "--http-token-file=FILE",
      "--cpu=",
      "--no-mouse",
      "--no-vds",
      "--sb-base=",
      "--sb-irq=",
      "--sb-dma8=",
      "--sb-dma16=",
      "--dsp-version=",
      "--dsp-reset=",
      "--benchmark",
      "--import-pattern=N",
      "--from=FILE",
      "--at=SECONDS",
      "--remark=TEXT",
      "--replace",
      "--force",
      "--floor=DB",
      "--list-patterns",
      "--loop",
      "--error-exit=N",
      "--output-wav=FILE",
      "--screenshot-png=FILE",
      "--help",
      "--version",
      "--dos-fault=OPERATION:N",
      "--mqtt=HOST[:PORT]",
      "--mqtt-topic=PREFIX",
      "--mqtt-user=NAME",
      "--mqtt-password-file=FILE",
      "--mqtt-tls-ca=FILE",
      "--mqtt-discovery=PREFIX|off",
      "--on-event=COMMAND",
      "--on-event-jobs=N",
      "--on-event-timeout=SECONDS",
  };
  std::istringstream lines(help);
  std::vector<std::string> option_lines;
  for (std::string line; std::getline(lines, line);) {
    // Two spaces and two dashes at the start mark the line of an option. Headings and continuation
    // lines lack them and are not counted.
    if (line.rfind("  --", 0) == 0) option_lines.push_back(line);
  }
  // Equal totals together with the count of one below mean that no option is missing and that the
  // help has none the list lacks.
  EXPECT_EQ(option_lines.size(), std::size(options));
  for (const char* option : options) {
    int count = 0;
    for (const std::string& line : option_lines) {
      // Compares from the start of the line, so an option mentioned in another's description does
      // not count. The "=" in an entry keeps "--on-event=COMMAND" from matching the line of
      // "--on-event-jobs=N".
      count += line.rfind(std::string("  ") + option, 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(count, 1) << option;
  }
}

TEST(HostOptionsArgv, SkipsTheProgramName) {
  const char* argv[] = {"sonotrace", "--headless", "/i", "/a"};
  // The count includes the program name, as in main. If that name were not skipped, it would be
  // the first argument without "--" and would end the host options, leaving --headless in the
  // tail.
  const HostOptionsResult result = ParseHostOptions(4, argv);
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_TRUE(result.options.headless);
  EXPECT_EQ(result.options.command_tail, " /i /a");
}

}  // namespace
}  // namespace sonotrace::host
