// The per-Slot state machine, the counters, the log records and the auto-exit.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "screens/coincidence/coincidence_fixture.h"
#include "engine/check_file.h"
#include "engine/coincidence.h"
#include "engine/log_file.h"
#include "program/program_observer.h"
#include "support/call_log.h"

namespace sonotrace {
namespace {

using test_support::CallLog;

class RecordCoincidenceTest : public test_support::CoincidenceTest {
 protected:
  // The coincidence line never creates the log, so the header has to be on disk before the first
  // RecordCoincidence call.
  RecordCoincidenceTest() { WriteLogHeader(program); }
  uint16_t CountOf(int slot) const { return program.comparison.coincidence_counts[slot]; }
  int LogLines() const {
    const std::string log = Log();
    int lines = 0;
    for (std::size_t at = log.find("\r\n          "); at != std::string::npos;
         at = log.find("\r\n          ", at + 1)) {
      ++lines;
    }
    return lines;
  }
};

// Each turn feeds one likeness to Slot 0. The count rises only when the likeness reaches the
// threshold and the turn before was below it: with threshold 20, the turns 25, 19, 25, 19, 19, 25
// give the counts 1, 1, 2, 2, 2, 3. With threshold 0 no turn can lie below, so the Slot counts
// once and not again.
TEST_F(RecordCoincidenceTest, TwoStateMachinePerSlot) {
  struct Case {
    const char* name;
    uint8_t threshold;
    std::vector<uint8_t> likeness;  // one Slot, turn by turn
    std::vector<uint16_t> counts;   // the Slot's count after each turn
  };
  const Case cases[] = {
      {"threshold 0 counts once, on the first turn", 0, {0, 0, 54, 0, 17}, {1, 1, 1, 1, 1}},
      {"threshold 54 needs 54", 54, {53, 54, 53, 54, 54}, {0, 1, 1, 2, 2}},
      {"staying high counts once", 32, {40, 41, 54, 32, 33}, {1, 1, 1, 1, 1}},
      {"equal to the threshold reaches it", 32, {31, 32, 31, 32}, {0, 1, 1, 2}},
      {"again only after a turn below", 20, {25, 19, 25, 19, 19, 25}, {1, 1, 2, 2, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both are reset for each case. The second case ends at 54, which reaches its threshold;
    // without the reset the third case would start as already above and its first turn, 40, would
    // not count.
    program.comparison.slot_levels = {};
    program.comparison.coincidence_counts = {};
    program.settings.threshold = c.threshold;
    for (std::size_t turn = 0; turn < c.likeness.size(); ++turn) {
      RecordCoincidence(program, 0, c.likeness[turn]);
      EXPECT_EQ(c.likeness[turn], program.comparison.slot_levels[0].likeness);
      EXPECT_EQ(c.likeness[turn] >= c.threshold ? 1 : 0,
                program.comparison.slot_levels[0].above_threshold);
      EXPECT_EQ(c.counts[turn], CountOf(0)) << "turn " << turn;
    }
  }
}

// The same likeness, 30, gives three results as the threshold moves: below 32, then equal to 30
// and so counted, then below 40, which clears the flag although the likeness has not changed.
TEST_F(RecordCoincidenceTest, ThresholdIsReadAfreshOnEveryCall) {
  RecordCoincidence(program, 0, 30);
  EXPECT_EQ(0, CountOf(0));
  program.settings.threshold = 30;  // the user lowers it during the comparison
  RecordCoincidence(program, 0, 30);
  EXPECT_EQ(1, CountOf(0));
  program.settings.threshold = 40;
  RecordCoincidence(program, 0, 30);
  EXPECT_EQ(0, program.comparison.slot_levels[0].above_threshold);
}

// Counter cells are four characters wide. The cells checked here and in the next test fit two
// columns of six Slots: Slot 1 at row 2, column 36, Slot 2 one row below it, and Slot 7 at row 2,
// column 74.
TEST_F(RecordCoincidenceTest, CounterIsWrittenInItsCellInWhiteWithThePointerHidden) {
  program.hardware.mouse_present = 0xFF;
  RecordCoincidence(program, 1, 40);
  EXPECT_EQ("   1", pc.TextAt(2, 36, 4));
  EXPECT_EQ(15, pc.AttributeAt(2, 36));
  EXPECT_EQ(0, pc.mouse_hidden);  // hides and shows paired
  // The fixture prepares only patterns 3, 4 and 7, so all twelve Slots name pattern 7. Slot 7 then
  // goes from 9998 to 9999, the largest number that fits the cell.
  program.settings.compare_count = 12;
  for (int i = 0; i < 12; ++i) program.settings.compare_numbers[i] = 7;
  program.comparison.coincidence_counts[7] = 9998;
  RecordCoincidence(program, 7, 40);
  EXPECT_EQ("9999", pc.TextAt(2, 74, 4));
}

// Each pair of turns is one coincidence, since the likeness 0 brings the Slot below the threshold
// again. The first pair takes the count from 65,534 to 65,535, the limit of uint16_t; the other
// two must leave it there. Its five digits would not fit the four-character cell, which shows
// 65k+.
TEST_F(RecordCoincidenceTest, CountStopsAtItsCeilingInsteadOfWrapping) {
  program.comparison.coincidence_counts[2] = 65'534;
  for (int turn = 0; turn < 3; ++turn) {
    RecordCoincidence(program, 2, 50);
    RecordCoincidence(program, 2, 0);
  }
  EXPECT_EQ(65'535, CountOf(2));
  EXPECT_EQ("65k+", pc.TextAt(3, 36, 4));
}

TEST_F(RecordCoincidenceTest, TwoSlotsOnOneTurnAreHandledInSlotOrder) {
  program.settings.check_files = 1;
  RecordCoincidence(program, 0, 40);
  RecordCoincidence(program, 1, 50);
  RecordCoincidence(program, 2, 10);
  const std::string log = Log();
  const std::size_t first = log.find("check003\\09251002.wav");
  const std::size_t second = log.find("check004\\09251002.wav");
  ASSERT_NE(std::string::npos, first);
  ASSERT_NE(std::string::npos, second);
  EXPECT_LT(first, second);
  EXPECT_EQ(2, LogLines());
  EXPECT_TRUE(HostExists("checks\\check003\\09251002.wav"));
  EXPECT_TRUE(HostExists("checks\\check004\\09251002.wav"));
  EXPECT_FALSE(HostExists("checks\\check007\\09251002.wav"));
}

// The exit code is the pattern number, not the Slot: Slot 1 holds pattern 4. The second call ends
// the program, so the third, which would also reach the threshold, is not made and Slot 2 keeps
// its zero count and likeness.
TEST_F(RecordCoincidenceTest, AutoExitEndsOnTheLowerSlotWithItsFilesComplete) {
  program.settings.check_files = 1;
  program.settings.auto_exit = 1;
  program.hardware.mouse_present = 0xFF;
  program.hardware.irq_vector = 0x0D;
  pc.PressKey(kEnterKey);  // a key typed during the comparison is emptied at the exit
  CallLog().clear();
  EXPECT_EQ(std::optional<uint8_t>(4), ExitCodeOf([&] {
              RecordCoincidence(program, 0, 10);
              RecordCoincidence(program, 1, 50);  // pattern 4
              RecordCoincidence(program, 2, 50);  // never handled
            }));
  EXPECT_EQ(0, CountOf(2));
  EXPECT_EQ(0, program.comparison.slot_levels[2].likeness);
  // The check file and the coincidence line are complete on disk, and the line is the log's
  // last record: no finish line.
  EXPECT_EQ(37'164u, ReadHostFile("checks\\check004\\09251002.wav").size());
  EXPECT_FALSE(HostExists("checks\\check007\\09251002.wav"));
  const std::string line = "\r\n          10:02  25 Sep 2000  ( \\checks\\check004\\09251002.wav )";
  const std::string log = Log();
  ASSERT_GE(log.size(), line.size());
  EXPECT_EQ(line, log.substr(log.size() - line.size()));
  EXPECT_EQ(0u, pc.dos().OpenHandleCount());
  // The exit's steps, in order; the mixer is not restored.
  std::vector<std::string> expected = {"out 43 36"};
  // StopCardCalls supplies the card's part of the sequence. It stands between the first port write
  // and the video mode change, and the whole list is compared in order.
  for (const std::string& call : StopCardCalls()) expected.push_back(call);
  for (const char* call :
       {"SetVideoMode 03", "MouseSetEventHandler 00", "SetVector 0D cli", "Terminate 4"}) {
    expected.push_back(call);
  }
  EXPECT_EQ(expected, WithoutStandinCalls(CallLog()));
  // Equal head and tail pointers mean an empty BIOS keyboard buffer, so the Enter key is gone.
  EXPECT_EQ(pc.ReadWord(platform::kBiosKeyboardHead), pc.ReadWord(platform::kBiosKeyboardTail));
  EXPECT_EQ("Coincidence with the Pattern-004", pc.TextAt(20, 0, 32));
  EXPECT_EQ(7, pc.AttributeAt(20, 0));
  // The number is white, the text before it is not: "Coincidence with the Pattern-" takes columns
  // 0 to 28, so 004 starts at 29. On the next row it starts at 27.
  EXPECT_EQ(15, pc.AttributeAt(20, 29));
  EXPECT_EQ(" Auto-Exit with ERRORLEVEL=004", pc.TextAt(21, 0, 30));
  EXPECT_EQ(7, pc.AttributeAt(21, 1));
  EXPECT_EQ(15, pc.AttributeAt(21, 27));
  EXPECT_EQ(program.saved_card_vector, pc.GetVector(0x0D));
}

TEST_F(RecordCoincidenceTest, AutoExitWithoutMouseLeavesTheDriverAlone) {
  program.settings.auto_exit = 1;
  CallLog().clear();
  EXPECT_EQ(std::optional<uint8_t>(7), ExitCodeOf([&] { RecordCoincidence(program, 2, 50); }));
  for (const std::string& call : CallLog()) EXPECT_EQ(std::string::npos, call.find("Mouse"));
}

TEST_F(RecordCoincidenceTest, CheckFilesOffCreateNoFileAndNoReference) {
  RecordCoincidence(program, 0, 40);
  EXPECT_FALSE(HostExists("checks\\check003\\09251002.wav"));
  const std::string log = Log();
  const std::string line =
      "\r\n          10:02  25 Sep 2000   " + std::string(test_support::kDoorRemark);
  EXPECT_EQ(line, log.substr(log.size() - line.size()));
}

TEST_F(RecordCoincidenceTest, EmptyRemarkGivesTheTimeOnly) {
  RecordCoincidence(program, 1, 40);
  const std::string log = Log();
  // The 30 characters are CR LF, ten spaces and the 18 of the stamp, so nothing follows the time,
  // not even trailing spaces.
  EXPECT_EQ("\r\n          10:02  25 Sep 2000", log.substr(log.size() - 30));
  program.settings.check_files = 1;
  // A turn at 0 puts the Slot below the threshold again; without it the next 40 would continue the
  // first coincidence and write no line.
  RecordCoincidence(program, 1, 0);
  RecordCoincidence(program, 1, 40);
  const std::string with_file = Log();
  const std::string line = "\r\n          10:02  25 Sep 2000  ( \\checks\\check004\\09251002.wav )";
  EXPECT_EQ(line, with_file.substr(with_file.size() - line.size()));
}

TEST_F(RecordCoincidenceTest, CheckFileNameAndPathComeFromTheClock) {
  program.settings.check_files = 1;
  SetClock(0x09, 0x25, 0x10, 0x02);
  RecordCoincidence(program, 1, 40);
  EXPECT_EQ("checks\\check004\\09251002.wav", program.comparison.check_file.path.view());
  EXPECT_TRUE(HostExists("checks\\check004\\09251002.wav"));
  // The check file's creation date is a fresh clock reading, not NowStamp.
  SetClock(0x10, 0x01, 0x08, 0x30);
  pc.rtc_date.day_bcd = 0x05;
  pc.updating_reads = 3;  // the clock is updating: the reads are repeated
  RecordCoincidence(program, 1, 0);
  RecordCoincidence(program, 1, 40);
  const std::vector<uint8_t> file = ReadHostFile("checks\\check004\\10050830.wav");
  ASSERT_EQ(37'164u, file.size());
  // The file is 44 header bytes, 36,864 bytes of samples and 256 bytes of information, which
  // therefore start at 36,908. The 18-character date lies 176 bytes into them and the 25-character
  // title 204 bytes.
  EXPECT_EQ(" 8:30   5 Oct 2000", std::string(file.begin() + 37'084, file.begin() + 37'102));
  EXPECT_EQ("Check-file to Pattern-004", std::string(file.begin() + 37'112, file.begin() + 37'137));
  EXPECT_EQ(0, pc.updating_reads);
}

// When a name is taken, month, day and hour stay and letters replace the minute: 09251002 is
// followed by 092510AA and 092510AB.
TEST_F(RecordCoincidenceTest, SecondCoincidenceInTheSameMinuteKeepsTheFirstFile) {
  program.settings.check_files = 1;
  RecordCoincidence(program, 0, 40);
  const std::vector<uint8_t> first = ReadHostFile("checks\\check003\\09251002.wav");
  // Make the ring differ so the second file's audio is told apart.
  pc.Ram(0x20000, 36'864)[100] = 0x5A;
  RecordCoincidence(program, 0, 0);
  RecordCoincidence(program, 0, 40);
  RecordCoincidence(program, 0, 0);
  RecordCoincidence(program, 0, 40);
  EXPECT_EQ(first, ReadHostFile("checks\\check003\\09251002.wav"));
  const std::vector<uint8_t> second = ReadHostFile("checks\\check003\\092510AA.wav");
  ASSERT_EQ(37'164u, second.size());
  // With the write position at 0 the samples start with ring byte 0, so ring byte 100 lies at
  // offset 144, behind the 44 header bytes.
  EXPECT_EQ(0x5A, second[44 + 100]);
  EXPECT_TRUE(HostExists("checks\\check003\\092510AB.wav"));
  const std::string log = Log();
  EXPECT_NE(std::string::npos, log.find("( \\checks\\check003\\09251002.wav )"));
  EXPECT_NE(std::string::npos, log.find("( \\checks\\check003\\092510AA.wav )"));
  EXPECT_NE(std::string::npos, log.find("( \\checks\\check003\\092510AB.wav )"));
}

TEST_F(RecordCoincidenceTest, NoFreeNameLeavesTheOldFilesAndTheReferenceOut) {
  program.settings.check_files = 1;
  // Takes every name the hour offers. Choice 0 is 09251002 itself, and each file holds a single
  // byte made from its index, so the check below can tell an untouched file from a new one.
  for (int i = 0; i < kCheckFileNameChoices; ++i) {
    const std::string name(CheckFileNameChoice(CheckFileName("09251002"), i).view());
    WriteHostFile("checks\\check003\\" + name + ".wav", {static_cast<uint8_t>(i)});
  }
  // The host hears of the check file that could not be saved.
  struct Notices : ProgramObserver {
    void ComparisonStep(std::span<const uint8_t>) override {}
    void Coincidence(uint8_t, uint8_t, uint8_t) override {}
    void Stopped(StopKind kind, std::string_view message) override {
      if (kind == StopKind::kNotice) said.emplace_back(message);
    }
    std::vector<std::string> said;
  } notices;
  program.observer = &notices;
  RecordCoincidence(program, 0, 40);
  // The observer is a local object, so program must let go of it before it leaves scope.
  program.observer = nullptr;
  ASSERT_EQ(notices.said.size(), 1u);
  EXPECT_EQ(notices.said[0],
            "every check file name of this hour is taken in checks\\check003: coincidences of "
            "pattern 003 are logged without check files");
  EXPECT_EQ(std::vector<uint8_t>{0}, ReadHostFile("checks\\check003\\09251002.wav"));
  const std::string log = Log();
  const std::string line =
      "\r\n          10:02  25 Sep 2000   " + std::string(test_support::kDoorRemark);
  EXPECT_EQ(line, log.substr(log.size() - line.size()));
}

// Looks at the disk from inside the callback, so it captures what existed at the moment of the
// report, not what exists once RecordCoincidence has returned.
class RecordingObserver : public ProgramObserver {
 public:
  explicit RecordingObserver(std::filesystem::path watched) : watched_(std::move(watched)) {}
  void ComparisonStep(std::span<const uint8_t>) override {}
  void Coincidence(uint8_t slot, uint8_t pattern, uint8_t likeness) override {
    calls.push_back({slot, pattern, likeness});
    file_existed = std::filesystem::exists(watched_);
    std::ifstream log(watched_.parent_path().parent_path().parent_path() / "listing.lst",
                      std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    logged = text.find("09251002.wav )") != std::string::npos;
  }
  std::vector<std::array<uint8_t, 3>> calls;
  bool file_existed = false;
  bool logged = false;

 private:
  std::filesystem::path watched_;
};

// The reports hear of a coincidence once its check file and log line are on the disk: a
// file error on the way ends the program first, and no report lists what the disk lacks.
TEST_F(RecordCoincidenceTest, ObserverHearsOfEachCoincidenceOnceItsFilesAreWritten) {
  program.settings.check_files = 1;
  RecordingObserver observer(Host("checks\\check004\\09251002.wav"));
  program.observer = &observer;
  RecordCoincidence(program, 1, 44);
  // The Slot is still above the threshold, so 45 is no new coincidence and the observer gets one
  // call, for Slot 1, pattern 4, likeness 44.
  RecordCoincidence(program, 1, 45);
  program.observer = nullptr;
  ASSERT_EQ(1u, observer.calls.size());
  EXPECT_EQ((std::array<uint8_t, 3>{1, 4, 44}), observer.calls[0]);
  EXPECT_TRUE(observer.file_existed);
  EXPECT_TRUE(observer.logged);
}

// Writes no header on its own: each test calls WriteLogHeader once its remarks or settings are in
// place.
class LogFileTest : public test_support::CoincidenceTest {};

// A remark from a crafted pattern file cannot forge records in the log nor reach a terminal
// that types it out: its control bytes are written as '?', in the header and at a coincidence.
TEST_F(LogFileTest, ControlBytesOfARemarkAreWrittenAsQuestionMarks) {
  SetRemark(3, "a\r\n\r\nFinish at  \x1b[2J\x7f\x01\xe0");
  WriteLogHeader(program);
  RecordCoincidence(program, 0, 40);
  const std::string log = Log();
  // The two CR LF pairs become four question marks, and the escape, 0x7F and 0x01 one each. 0xE0
  // lies above the control range and stays as it is.
  const std::string clean = "a????Finish at  ?[2J??\xe0";
  EXPECT_NE(log.find("\r\n  " + clean + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("2000   " + clean), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  EXPECT_EQ(log.find("\nFinish"), std::string::npos);
}

// Each record reaches the log in one write, so a process killed while it appends leaves the
// records before it whole and no half record for the next run to continue.
TEST_F(LogFileTest, EveryRecordIsOneWrite) {
  program.settings.check_files = 1;
  platform::DosFileSystem& dos = pc.dos();
  const auto writes = [&dos] { return dos.OperationCount(platform::DosOperation::kWrite); };
  uint32_t before = writes();
  WriteLogHeader(program);
  EXPECT_EQ(before + 1, writes()) << "header";
  before = writes();
  // Called directly, not through RecordCoincidence, so the writes of a check file do not enter the
  // count although check files are on.
  WriteLogCoincidence(program, 3);  // a remark and no check file
  EXPECT_EQ(before + 1, writes()) << "coincidence";
  before = writes();
  WriteLogFinish(program);
  EXPECT_EQ(before + 1, writes()) << "finish";
  const std::string log = Log();
  EXPECT_NE(log.find("\r\nFinish at "), std::string::npos) << log;
}

TEST_F(LogFileTest, NewLogThenASecondRunMatchTheFixtures) {
  // First run: a new log, three Slots, check files on.
  program.settings.check_files = 1;
  WriteLogHeader(program);
  // With threshold 32 these seven turns give four coincidences: Slot 0 at 40, Slot 1 at 50, Slot 2
  // at 33 and Slot 0 again at 35, after 20 had brought it below. Slot 1's 45 continues its first
  // one.
  RecordCoincidence(program, 0, 40);
  RecordCoincidence(program, 1, 50);
  RecordCoincidence(program, 2, 10);
  RecordCoincidence(program, 0, 20);
  RecordCoincidence(program, 1, 45);
  RecordCoincidence(program, 2, 33);
  RecordCoincidence(program, 0, 35);  // pattern 3 again in the same minute
  SetStamp(program.comparison.now_stamp, "10:05  25 Sep 2000");
  WriteLogFinish(program);
  EXPECT_EQ(Fixture("listing_first_run.lst"), Log());

  // Second run on the existing log: pattern 4 only, check files off, auto-exit.
  program.settings.check_files = 0;
  program.settings.auto_exit = 1;
  program.settings.compare_count = 1;
  program.settings.compare_numbers[0] = 4;
  // Slot 0 ended the first run above the threshold, at 35. Without this reset the 54 below would
  // not count as a new coincidence and the program would not exit.
  program.comparison.slot_levels = {};
  SetStamp(program.comparison.start_stamp, "23:15  25 Sep 2000");
  SetStamp(program.comparison.now_stamp, "23:15  25 Sep 2000");
  WriteLogHeader(program);
  EXPECT_EQ(std::optional<uint8_t>(4), ExitCodeOf([&] { RecordCoincidence(program, 0, 54); }));
  EXPECT_EQ(Fixture("listing_two_runs.lst"), Log());
}

}  // namespace
}  // namespace sonotrace
