// Hostile contents around the program's directories, end to end through the built program:
// a comparison (/i /c on a recording) and a pattern import (which removes the pattern's old
// check directory, the program's only deletion path here). The program never follows a
// symbolic link, never writes or deletes outside its own directory, and deletes nothing but
// the regular files it finds in a check directory; what it cannot use is absent, what it
// cannot write or remove ends it through the file-error exit with exit code 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "reliability/run_binary.h"
#include "reliability/scenario.h"
#include "support/audio_files.h"
#include "support/test_machine.h"

namespace sonotrace::reliability {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::vector<uint8_t>>;

constexpr int kRateHz = 6144;
constexpr std::uintmax_t kPatternFileBytes = 37'164;
constexpr char kFileError[] = "*** File I/O Error - Disk full or Write-Protected ! ***";
constexpr char kMissingPatterns[] = "The ordered Patterns file(s) do not exist.";
constexpr char kUserExit[] = "Exit by User with ERRORLEVEL=0";

// Every entry below `root` (links as links, not followed), with the bytes of regular files:
// what must survive a run unchanged.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  if (!fs::exists(fs::symlink_status(root))) return tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    // Lexically: fs::relative would resolve the links.
    const std::string name = it->path().lexically_relative(root).string();
    if (it->is_symlink()) {
      tree[name] = "link to " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      const std::vector<uint8_t> bytes = ReadBytes(it->path());
      tree[name] = std::string(bytes.begin(), bytes.end());
    } else {
      tree[name] = "directory";
    }
  }
  return tree;
}

class HostileFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home());
    fs::create_directories(outside());
    test_support::WriteWav16(Path("recording.wav"), kRateHz, 1, scenario_.recording);
    test_support::WriteWav16(Path("sound.wav"), kRateHz, 1, scenario_.pattern3);
    // Outside the program's directory: a valid pattern and a directory of files, which
    // links inside point at.
    WriteBytes(outside() / "real.wav", PatternFileBytes(scenario_.pattern1, "outside"));
    WriteBytes(outside() / "dir" / "03151200.wav", {1, 2, 3});
    WriteBytes(outside() / "dir" / "check001" / "03151200.wav", {4, 5, 6});
  }

  fs::path home() const { return scratch_.path() / "home"; }
  fs::path outside() const { return scratch_.path() / "outside"; }
  std::string Path(const std::string& name) const { return (scratch_.path() / name).string(); }

  void Pattern(const std::string& name, const std::vector<int16_t>& samples, int number) const {
    WriteBytes(home() / name, PatternFileBytes(samples, Scenario::Remark(number)));
  }
  // Patterns 1 to 3 under names made from `name` with # for the number.
  void Library(const std::string& name = "patterns/patt#.wav") const {
    const std::size_t n = name.find('#');
    Pattern(std::string(name).replace(n, 1, "001"), scenario_.pattern1, 1);
    Pattern(std::string(name).replace(n, 1, "002"), scenario_.pattern2, 2);
    Pattern(std::string(name).replace(n, 1, "003"), scenario_.pattern3, 3);
  }
  void Link(const std::string& name, const fs::path& target) const {
    fs::create_directories((home() / name).parent_path());
    fs::create_symlink(target, home() / name);
  }

  ProgramOutcome Compare() const {
    return RunProgramBinary(
        {"--headless", "--input=" + Path("recording.wav"), "--dir=" + home().string(),
         "--clock=2024-03-15T12:00:55", "/i", "/c", "/g"},
        scratch_.path());
  }
  ProgramOutcome Import(bool replace) const {
    std::vector<std::string> args = {"--import-pattern=1", "--from=" + Path("sound.wav"),
                                     "--dir=" + home().string(), "--clock=2024-03-16T09:00:00"};
    if (replace) args.push_back("--replace");
    return RunProgramBinary(args, scratch_.path());
  }
  std::vector<std::string> Log(const std::string& name = "listing.lst") const {
    return LogLines(ReadBytes(home() / name));
  }

  const Scenario scenario_;
  test_support::ScratchDirectory scratch_;
};

TEST_F(HostileFilesTest, APatternsEntryThatIsNoDirectoryLeavesEveryPatternAbsent) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"a file", [this] { WriteBytes(home() / "patterns", {'x'}); }},
      {"a link to a directory of patterns",
       [this] {
         WriteBytes(outside() / "lib" / "patt001.wav",
                    PatternFileBytes(scenario_.pattern1, "outside"));
         Link("patterns", outside() / "lib");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home());
    fs::create_directories(home());
    c.arrange();
    const auto home_before = Tree(home());
    const auto outside_before = Tree(outside());

    const ProgramOutcome compared = Compare();
    EXPECT_TRUE(compared.ExitedWithZero());
    EXPECT_NE(std::string::npos, compared.out.find(kMissingPatterns));
    // An import cannot store the pattern there: the file-error exit, in one line.
    const ProgramOutcome imported = Import(false);
    EXPECT_TRUE(imported.ExitedWithZero());
    EXPECT_NE(std::string::npos, imported.err.find("file error while storing pattern 001"));
    EXPECT_EQ(home_before, Tree(home()));
    EXPECT_EQ(outside_before, Tree(outside()));
  }
}

TEST_F(HostileFilesTest, APatternFileThatIsALinkIsAbsentAndNeverWrittenThrough) {
  Library();
  fs::remove(home() / "patterns" / "patt001.wav");
  Link("patterns/patt001.wav", outside() / "real.wav");
  const auto outside_before = Tree(outside());

  const ProgramOutcome compared = Compare();
  EXPECT_TRUE(compared.ExitedWithZero());
  EXPECT_NE(std::string::npos, compared.out.find(kUserExit));
  // Patterns 2 and 3 are compared; pattern 1, behind the link, is not.
  const std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 7u);
  EXPECT_EQ("  second sound", log[5]);
  EXPECT_EQ("  third sound", log[6]);
  EXPECT_EQ(0u, log.back().rfind("Finish at ", 0));

  // The import finds number 1 free, and its create refuses the link.
  const ProgramOutcome imported = Import(false);
  EXPECT_TRUE(imported.ExitedWithZero());
  EXPECT_NE(std::string::npos, imported.err.find("file error while storing pattern 001"));
  EXPECT_TRUE(fs::is_symlink(home() / "patterns" / "patt001.wav"));
  EXPECT_EQ(outside_before, Tree(outside()));
}

TEST_F(HostileFilesTest, ChecksAndTheLogBehindLinksOrInPlaceOfDirectoriesEndInTheFileErrorExit) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool header_written;  // the log's start header reached the disk before the error
  };
  const Case cases[] = {
      {"checks is a file", [this] { WriteBytes(home() / "checks", {'x'}); }, true},
      {"checks links to a directory", [this] { Link("checks", outside() / "dir"); }, true},
      {"the log links to a file", [this] { Link("listing.lst", outside() / "real.wav"); }, false},
      {"the first check file's name links to a file",
       [this] { Link("checks/check001/03151200.wav", outside() / "dir" / "03151200.wav"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home());
    Library();
    c.arrange();
    const auto outside_before = Tree(outside());
    const std::vector<uint8_t> pattern_before = ReadBytes(home() / "patterns" / "patt001.wav");

    const ProgramOutcome compared = Compare();
    EXPECT_TRUE(compared.ExitedWithZero());
    EXPECT_NE(std::string::npos, compared.out.find(kFileError));
    EXPECT_EQ(outside_before, Tree(outside()));
    EXPECT_EQ(pattern_before, ReadBytes(home() / "patterns" / "patt001.wav"));
    if (c.header_written) {
      // The header, and no coincidence line: the error came with the first check file.
      const std::vector<std::string> log = Log();
      EXPECT_EQ(8u, log.size());
      EXPECT_EQ("  third sound", log.back());
    } else {
      EXPECT_TRUE(fs::is_symlink(home() / "listing.lst"));
    }
  }
}

TEST_F(HostileFilesTest, RemovingACheckDirectoryDeletesOnlyItsOwnRegularFiles) {
  Library();
  // The old check directory of pattern 1: two check files, a hidden file, a subdirectory
  // with a file, links to a file and to a directory outside.
  WriteBytes(home() / "checks" / "check001" / "03151200.wav", {1});
  WriteBytes(home() / "checks" / "check001" / "03151201.wav", {2});
  WriteBytes(home() / "checks" / "check001" / ".hidden", {3});
  WriteBytes(home() / "checks" / "check001" / "sub" / "03151202.wav", {4});
  Link("checks/check001/link.wav", outside() / "real.wav");
  Link("checks/check001/linkdir", outside() / "dir");
  const auto outside_before = Tree(outside());

  const ProgramOutcome imported = Import(true);
  EXPECT_TRUE(imported.ExitedWithZero());
  // The two check files went; the rest stays, so the directory cannot go: a file error,
  // said as what it is (the pattern is stored).
  EXPECT_NE(std::string::npos,
            imported.err.find("pattern 001 stored, but its old check files could not all be "
                              "removed: cannot remove the directory checks\\check001"))
      << imported.err;
  std::map<std::string, std::string> left = Tree(home() / "checks" / "check001");
  EXPECT_FALSE(left.contains("03151200.wav"));
  EXPECT_FALSE(left.contains("03151201.wav"));
  for (const char* kept : {".hidden", "sub", "sub/03151202.wav", "link.wav", "linkdir"}) {
    EXPECT_TRUE(left.contains(kept)) << kept;
  }
  EXPECT_EQ(outside_before, Tree(outside()));
  // The new pattern was stored before the old check files were removed.
  EXPECT_EQ(37'164u, fs::file_size(home() / "patterns" / "patt001.wav"));
}

TEST_F(HostileFilesTest, CheckDirectoriesBehindLinksAreNeverEntered) {
  struct Case {
    const char* name;
    const char* link;
    const char* target;
    bool stored;  // no check directory of the program's own: nothing to remove
  };
  const Case cases[] = {
      // The check directory itself is a link: it is no directory the program may empty.
      {"check001 links to a directory", "checks/check001", "dir", false},
      // "checks" is a link: the path through it does not exist for the program.
      {"checks links to a directory", "checks", "dir", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home());
    Library();
    Link(c.link, outside() / c.target);
    const auto outside_before = Tree(outside());
    const ProgramOutcome imported = Import(true);
    EXPECT_TRUE(imported.ExitedWithZero());
    EXPECT_EQ(c.stored, imported.out.find("pattern 001 stored") != std::string::npos)
        << imported.out << imported.err;
    EXPECT_EQ(outside_before, Tree(outside()));
    EXPECT_TRUE(fs::is_symlink(home() / c.link));
  }
}

TEST_F(HostileFilesTest, NamesInOtherCaseAreTheProgramsOwnFiles) {
  // A library from a case-insensitive file system: upper-case directories, files and log.
  Library("PATTERNS/PATT#.WAV");
  WriteBytes(home() / "LISTING.LST", {'o', 'l', 'd'});
  fs::create_directories(home() / "CHECKS" / "CHECK001");

  const ProgramOutcome compared = Compare();
  EXPECT_TRUE(compared.ExitedWithZero());
  EXPECT_NE(std::string::npos, compared.out.find(kUserExit));
  // The old log goes on; no second log, no second "checks" or "patterns".
  EXPECT_FALSE(fs::exists(home() / "listing.lst"));
  EXPECT_FALSE(fs::exists(home() / "checks"));
  EXPECT_FALSE(fs::exists(home() / "patterns"));
  const std::vector<std::string> log = Log("LISTING.LST");
  EXPECT_EQ("old", log.front());
  EXPECT_EQ(0u, log.back().rfind("Finish at ", 0));
  EXPECT_EQ(37'164u, fs::file_size(home() / "CHECKS" / "CHECK001" / "03151200.wav"));

  // The import replaces PATT001.WAV in place and removes CHECK001 with its files.
  const ProgramOutcome imported = Import(true);
  EXPECT_TRUE(imported.ExitedWithZero());
  EXPECT_NE(std::string::npos, imported.out.find("pattern 001 stored"));
  EXPECT_FALSE(fs::exists(home() / "CHECKS" / "CHECK001"));
  EXPECT_TRUE(fs::exists(home() / "CHECKS" / "check002"));
  EXPECT_FALSE(fs::exists(home() / "PATTERNS" / "patt001.wav"));
  const std::vector<uint8_t> stored = ReadBytes(home() / "PATTERNS" / "PATT001.WAV");
  const std::vector<uint8_t> imported_sound = PatternFileBytes(scenario_.pattern3, "");
  constexpr std::size_t kSamplesStart = 44;
  constexpr std::size_t kSamplesEnd = 44 + 36'864;
  ASSERT_EQ(imported_sound.size(), stored.size());
  EXPECT_TRUE(std::equal(stored.begin() + kSamplesStart, stored.begin() + kSamplesEnd,
                         imported_sound.begin() + kSamplesStart));
}

// Hard links: a file of the program's directory that is also a file elsewhere (a snapshot
// made with cp -al, a link planted by someone else) is never written through. A create
// replaces the name with a new file; the log, which is appended to, refuses.
TEST_F(HostileFilesTest, HardLinkedFilesOutsideAreNeverWrittenThrough) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<ProgramOutcome()> run;
    bool file_error;
  };
  const Case cases[] = {
      {"a wrong-length pattern file, taken as absent by the import",
       [this] {
         WriteBytes(outside() / "notes.txt", {'n', 'o', 't', 'e', 's'});
         fs::create_directories(home() / "patterns");
         fs::create_hard_link(outside() / "notes.txt", home() / "patterns" / "patt001.wav");
       },
       [this] { return Import(false); }, false},
      {"a snapshot of the library, replaced in the library",
       [this] {
         Library();
         fs::create_hard_link(home() / "patterns" / "patt001.wav", outside() / "snapshot.wav");
       },
       [this] { return Import(true); }, false},
      {"the log",
       [this] {
         Library();
         WriteBytes(outside() / "log.txt", {'l', 'o', 'g'});
         fs::create_hard_link(outside() / "log.txt", home() / "listing.lst");
       },
       [this] { return Compare(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home());
    fs::remove_all(outside());
    fs::create_directories(home());
    fs::create_directories(outside());
    c.arrange();
    const auto outside_before = Tree(outside());
    const ProgramOutcome outcome = c.run();
    EXPECT_TRUE(outcome.ExitedWithZero());
    EXPECT_EQ(c.file_error, outcome.out.find(kFileError) != std::string::npos) << outcome.out;
    EXPECT_EQ(outside_before, Tree(outside()));
    if (!c.file_error) {
      EXPECT_EQ(kPatternFileBytes, fs::file_size(home() / "patterns" / "patt001.wav"));
      EXPECT_EQ(1u, fs::hard_link_count(home() / "patterns" / "patt001.wav"));
    }
  }
}

// Text from a pattern file is data: a remark holding CR LF cannot forge a record of the log,
// escape sequences in a date never reach the terminal as controls.
TEST_F(HostileFilesTest, ControlBytesOfPatternFilesNeverReachTheLogOrTheTerminal) {
  Library();
  WriteBytes(home() / "patterns" / "patt001.wav",
             PatternFileBytes(scenario_.pattern1, "x\r\nFinish at  forged\x1b[31m",
                              "\x1b]0;owned\x07\x1b[2J  14 Mar"));
  const ProgramOutcome compared = Compare();
  EXPECT_TRUE(compared.ExitedWithZero());
  const std::vector<std::string> log = Log();
  ASSERT_FALSE(log.empty());
  std::size_t finish_lines = 0;
  for (const std::string& line : log) finish_lines += line.rfind("Finish at", 0) == 0 ? 1 : 0;
  EXPECT_EQ(1u, finish_lines);
  const std::vector<uint8_t> bytes = ReadBytes(home() / "listing.lst");
  EXPECT_EQ(bytes.end(), std::find(bytes.begin(), bytes.end(), uint8_t{0x1B}));

  const ProgramOutcome listed =
      RunProgramBinary({"--list-patterns", "--dir=" + home().string()}, scratch_.path());
  EXPECT_TRUE(listed.ExitedWithZero());
  EXPECT_NE(std::string::npos, listed.out.find("3 patterns"));
  for (const char c : listed.out) {
    EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n') << listed.out;
  }
}

}  // namespace
}  // namespace sonotrace::reliability
