// The Catalogue against pattern files on disk: scanning, marking, the CompareSet, erasing
// and the removal of check directories.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "library/pattern_file.h"
#include "library/pattern_library.h"
#include "library/pattern_sets.h"
#include "program/library_texts.h"
#include "program/number_text.h"
#include "program/program_observer.h"
#include "support/program_fixture.h"

namespace sonotrace {
namespace {

namespace fs = std::filesystem;

// A file of pattern-file length with the date and remark at the offsets the reader uses,
// laid out here by hand: date at 37,084, remark characters at 37,112, length at 37,163.
std::vector<uint8_t> PatternFileBytes(std::string_view date, std::string_view remark,
                                      std::size_t length = 37'164) {
  // The content is laid out at full length first, so the fixed offsets are inside the buffer even
  // when the caller asks for a shorter file.
  std::vector<uint8_t> bytes(37'164, 0);
  std::memcpy(&bytes[0], "RIFF", 4);
  std::memcpy(&bytes[37'084], date.data(), date.size());
  std::memcpy(&bytes[37'112], remark.data(), remark.size());
  // The length byte is the last byte of the file: 37,112 plus 51 is 37,163, so a remark of more
  // than 51 bytes would run into it.
  bytes[37'163] = static_cast<uint8_t>(remark.size());
  // Cuts or extends the layout to the wanted length: 0 gives an empty file, 37,163 loses just the
  // length byte, and 74,328 gets zeros after the first 37,164 bytes.
  std::vector<uint8_t> file(length, 0);
  std::copy_n(bytes.begin(), std::min(length, bytes.size()), file.begin());
  return file;
}

// The length bounds the text, because the characters are a fixed array padded with zeros and a
// full remark has no terminator to stop at.
std::string RemarkText(const Remark& remark) {
  return std::string(reinterpret_cast<const char*>(remark.chars.data()), remark.length);
}

class CatalogueTest : public test_support::ProgramTest {
 protected:
  void AddPatternFile(uint8_t n, std::string_view remark = "") {
    // An empty remark stands for the default text, so this helper cannot write a pattern without a
    // remark; pattern 13 gets "Sound 13".
    const std::string text = remark.empty() ? "Sound " + std::to_string(n) : std::string(remark);
    WriteHostFile(MakePatternFileName(n), PatternFileBytes("10:02  25 Sep 2000", text));
  }
  std::vector<int> Marked() const {
    std::vector<int> marked;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int n = 1; n <= 255; ++n) {
      if (IsMarked(program, static_cast<uint8_t>(n))) marked.push_back(n);
    }
    return marked;
  }
  // The same array and count are the input of ApplyPatternList and the output of BuildCompareSet,
  // so this reads as the CompareSet just after a build. Entries past compare_count are leftovers
  // and are not copied.
  std::vector<int> CompareSet() const {
    return {program.settings.compare_numbers.begin(),
            program.settings.compare_numbers.begin() + program.settings.compare_count};
  }
  // Fills the array in the order given, without sorting or a bounds check, so that a test can pass
  // an unordered list such as {7, 3}.
  void SetPatternList(std::initializer_list<uint8_t> numbers) {
    program.settings.compare_count = 0;
    for (uint8_t n : numbers)
      program.settings.compare_numbers[program.settings.compare_count++] = n;
  }
  // Every MarkedSet member exists, and there are at most 12.
  void ExpectInvariants() const {
    for (int w = 0; w < 8; ++w) {
      // The and-not leaves the bits of patterns that are marked but do not exist, so zero in a
      // word means its marks are a subset of the existing patterns.
      EXPECT_EQ(0u, program.catalogue.marked.words[w] & ~program.catalogue.existing.words[w]);
    }
    EXPECT_LE(CountMarked(program), 12);
  }
};

// Thirteen files are one more than can be marked, so the scan has to choose: 1 to 12 get marks,
// and 13 is catalogued with its remark and date but stays unmarked.
TEST_F(CatalogueTest, ScanOfThirteenPatternsMarksTheLowestTwelve) {
  for (uint8_t n = 1; n <= 13; ++n) AddPatternFile(n);
  ScanPatternLibrary(program);
  EXPECT_EQ(13, CountExisting(program));
  EXPECT_EQ(12, CountMarked(program));
  EXPECT_TRUE(IsMarked(program, 12));
  EXPECT_FALSE(IsMarked(program, 13));
  EXPECT_TRUE(IsExisting(program, 13));
  // The catalogue arrays count from zero, so pattern n is at index n - 1 and index 12 belongs to
  // pattern 13.
  EXPECT_EQ("Sound 13", RemarkText(program.catalogue.remarks[12]));
  EXPECT_EQ("10:02  25 Sep 2000", std::string(program.catalogue.creation_dates[12].data(), 18));
  // Absent patterns keep the defaults.
  EXPECT_EQ("Pattern-014", RemarkText(program.catalogue.remarks[13]));
  // A date is 18 characters without a terminator, hence the explicit count; an absent pattern has
  // 18 blanks.
  EXPECT_EQ(std::string(18, ' '), std::string(program.catalogue.creation_dates[13].data(), 18));
  EXPECT_TRUE(fs::is_directory(Host("patterns")));
  ExpectInvariants();
}

// The second scan meets the directory left by the first and must go through without a file error,
// still finding no patterns.
TEST_F(CatalogueTest, ScanCreatesPatternsOnceAndIgnoresItsExistence) {
  ScanPatternLibrary(program);
  ScanPatternLibrary(program);
  EXPECT_EQ(0, CountExisting(program));
}

// The scan has already marked 1 to 12, so the list must take marks away as well as set them. The
// numbers go in as 7, 3 and come back as 3, 7, since the CompareSet is built from the marks and
// not from the list.
TEST_F(CatalogueTest, PatternListMarksOnlyItsNumbersAndTheSlotsAreAscending) {
  for (uint8_t n = 1; n <= 13; ++n) AddPatternFile(n);
  ScanPatternLibrary(program);
  SetPatternList({7, 3});
  EXPECT_EQ(std::nullopt, ApplyPatternList(program));
  EXPECT_EQ(0, program.settings.compare_count);  // counted down as the numbers are used
  EXPECT_EQ((std::vector<int>{3, 7}), Marked());
  // Refills compare_count, which ApplyPatternList has just brought down to 0; the two calls have
  // to run in this order.
  BuildCompareSet(program, /*has_mmx=*/true);
  EXPECT_EQ((std::vector<int>{3, 7}), CompareSet());
  ExpectInvariants();
}

TEST_F(CatalogueTest, PatternListReportsTheFirstAbsentNumber) {
  AddPatternFile(3);
  ScanPatternLibrary(program);
  SetPatternList({3, 9, 11});
  // Both 9 and 11 are absent, and the result names 9, the earlier in the list. Number 3 was
  // handled before the failure and keeps its mark.
  EXPECT_EQ(std::optional<uint8_t>(9), ApplyPatternList(program));
  EXPECT_EQ((std::vector<int>{3}), Marked());
  ExpectInvariants();
}

// The scan marks 3, 7 and 9. Building without MMX cuts the marks themselves down to 3, not just
// the CompareSet, so a second build finds one mark and gives the same result.
TEST_F(CatalogueTest, WithoutMmxOnlyTheLowestMarkSurvives) {
  for (uint8_t n : {3, 7, 9}) AddPatternFile(n);
  ScanPatternLibrary(program);
  BuildCompareSet(program, /*has_mmx=*/false);
  EXPECT_EQ((std::vector<int>{3}), CompareSet());
  EXPECT_EQ((std::vector<int>{3}), Marked());  // and it stays so after the comparison
  BuildCompareSet(program, /*has_mmx=*/false);
  EXPECT_EQ((std::vector<int>{3}), CompareSet());
}

// No scan has run, so there is no lowest mark to keep; the build must cope with that and leave a
// count of 0.
TEST_F(CatalogueTest, CompareSetOfNoMarks) {
  BuildCompareSet(program, /*has_mmx=*/false);
  EXPECT_EQ(0, program.settings.compare_count);
}

TEST_F(CatalogueTest, OnlyFilesOfExactlyPatternLengthArePresent) {
  struct Case {
    std::size_t length;
    bool present;
  };
  // The lengths lie close around 37,164, plus an empty file and one of exactly twice the length.
  // The valid one comes first, so pattern 12 already exists when the 37,163 case loads it and the
  // load has to take that back.
  const Case cases[] = {{37'164, true},  {37'163, false}, {37'165, false},
                        {37'166, false}, {0, false},      {74'328, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    WriteHostFile(MakePatternFileName(12), PatternFileBytes("x", "y", c.length));
    Mark(program, 12);  // a stale mark must go with an absent file
    EXPECT_EQ(c.present, LoadCatalogueEntry(program, 12));
    EXPECT_EQ(c.present, IsExisting(program, 12));
    EXPECT_EQ(c.present, IsMarked(program, 12));
    ExpectInvariants();
  }
}

TEST_F(CatalogueTest, AnyFileOfPatternLengthIsTakenAndItsSamplesReadFromOffset44) {
  std::vector<uint8_t> bytes(37'164);
  // Neighbouring bytes differ by 7, so a read that starts one byte off cannot match. The first
  // byte is 1 and not 'R', which shows that a RIFF header is not required.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  // The formula would put 46 here (37,163 * 7 + 1 = 260,142, modulo 256), and this byte is the
  // remark's length; 5 keeps it within a remark's 32 characters.
  bytes[37'163] = 5;
  WriteHostFile(MakePatternFileName(12), bytes);
  ASSERT_TRUE(ReadPatternInfo(program, 12).has_value());
  const auto before = pc.Ram(0x20000, 256);
  // A copy of its own, so that the comparison after the read is against the old contents of the
  // RAM.
  std::vector<uint8_t> head(before.begin(), before.end());
  ReadPatternSamples(program, 12);
  // The samples land 256 bytes into the buffer, which is 128 samples of two bytes. The 36,864
  // bytes come from file offsets 44 to 36,907 and so stop before the date at 37,084.
  const auto samples = pc.Ram(0x20000 + 256, 36'864);
  EXPECT_TRUE(std::equal(samples.begin(), samples.end(), bytes.begin() + 44));
  // The first 128 samples of the PatternBuffer are not touched.
  const auto after = pc.Ram(0x20000, 256);
  EXPECT_TRUE(std::equal(after.begin(), after.end(), head.begin()));
  // Both reads must have closed their file; a handle left open would show up here.
  EXPECT_EQ(0u, pc.dos().OpenHandleCount());
}

TEST_F(CatalogueTest, WriteAndReadBackGiveTheSameDateAndRemark) {
  struct Case {
    std::string remark;
  };
  // An empty remark, a Cyrillic one in code page 866, and a full 32 characters.
  ScanPatternLibrary(program);
  const Case cases[] = {
      {""}, {"\x84\xa2\xa5\xe0\xec \xa2 \xaf\xae\xa4\xe0\xee\xa4"}, {std::string(32, '#')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remark);
    Remark& remark = program.catalogue.remarks[4];
    // Clears the whole remark first, as a shorter text would otherwise leave characters of the
    // previous case behind its end.
    remark = Remark{};
    remark.length = static_cast<uint8_t>(c.remark.size());
    std::memcpy(remark.chars.data(), c.remark.data(), c.remark.size());
    // Index 4 is pattern 5. The literal is exactly 18 characters, with blanks in place of leading
    // zeros, and its terminator is not copied.
    std::memcpy(program.catalogue.creation_dates[4].data(), " 8:30   5 Oct 2000", 18);
    WritePatternFile(program, 5);
    const std::vector<uint8_t> file = ReadHostFile("patterns\\patt005.wav");
    ASSERT_EQ(37'164u, file.size());
    EXPECT_EQ(c.remark.size(), file[37'163]);
    // The check uses the info returned from the file, since the catalogue entry was filled by the
    // test itself and would prove nothing.
    const auto info = ReadPatternInfo(program, 5);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(c.remark, RemarkText(info->remark));
    EXPECT_EQ(" 8:30   5 Oct 2000", std::string(info->creation_date.data(), 18));
  }
}

TEST_F(CatalogueTest, RewriteRemarkChangesOnlyTheRemarkAndMarksThePattern) {
  AddPatternFile(20, "Old remark");
  ScanPatternLibrary(program);
  // The scan has marked pattern 20; taking the mark away lets the last check show that the rewrite
  // sets it again.
  Unmark(program, 20);
  const std::vector<uint8_t> before = ReadHostFile("patterns\\patt020.wav");
  Remark& remark = program.catalogue.remarks[19];
  remark = Remark{};
  remark.length = 3;
  std::memcpy(remark.chars.data(), "New", 3);
  RewriteRemark(program, 20);
  const std::vector<uint8_t> after = ReadHostFile("patterns\\patt020.wav");
  ASSERT_EQ(before.size(), after.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    // Everything before the remark, that is header, samples and date, must stay byte for byte; the
    // remark area is checked separately below.
    if (i >= 37'112) continue;
    ASSERT_EQ(before[i], after[i]) << "offset " << i;
  }
  EXPECT_EQ("New", std::string(after.begin() + 37'112, after.begin() + 37'115));
  // "Old remark" has ten characters and "New" three, so the seven left over must be overwritten
  // with zeros up to the length byte.
  EXPECT_TRUE(std::all_of(after.begin() + 37'115, after.begin() + 37'163,
                          [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(3, after[37'163]);
  EXPECT_EQ("New", RemarkText(program.catalogue.remarks[19]));
  EXPECT_TRUE(IsMarked(program, 20));  // the refresh marks it while fewer than 12 are marked
}

// A file put under the pattern's name after it was loaded is not written: an empty or short
// file is not extended with holes into a pattern, a long recording gets no bytes in its middle,
// another pattern file (another CreationDate) keeps its remark. The refusal is said once.
TEST_F(CatalogueTest, RewriteRemarkWritesOnlyIntoTheFileThatWasLoaded) {
  class Notices : public ProgramObserver {
   public:
    void ComparisonStep(std::span<const uint8_t>) override {}
    void Coincidence(uint8_t, uint8_t, uint8_t) override {}
    void Stopped(StopKind kind, std::string_view message) override {
      // Keeps notices and passes over other kinds of stop. The text is copied into a string
      // because the view need not outlive the call.
      if (kind == StopKind::kNotice) said.emplace_back(message);
    }
    std::vector<std::string> said;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> swapped_in;
  };
  // The first four differ from a pattern file in length. The last has the right length and differs
  // in its date, so a check of the length alone would let it through.
  const Case cases[] = {
      {"empty", {}},
      {"short", std::vector<uint8_t>(1000, 7)},
      {"a long recording", std::vector<uint8_t>(200'000, 9)},
      {"one byte short", std::vector<uint8_t>(37'163, 3)},
      {"another pattern", PatternFileBytes(" 9:15   1 Jan 2001", "Other")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round puts the original file back and scans it, so the catalogue again holds the date
    // and remark of pattern 20 before the file is swapped.
    AddPatternFile(20, "Old remark");
    ScanPatternLibrary(program);
    WriteHostFile(MakePatternFileName(20), c.swapped_in);
    Remark& remark = program.catalogue.remarks[19];
    remark = Remark{};
    remark.length = 3;
    std::memcpy(remark.chars.data(), "New", 3);
    Notices notices;
    // The observer is a local of this round, so the pointer has to be cleared before the round
    // ends or the program would keep a dangling one.
    program.observer = &notices;
    EXPECT_FALSE(RewriteRemark(program, 20));
    program.observer = nullptr;
    EXPECT_EQ(c.swapped_in, ReadHostFile("patterns\\patt020.wav"));
    ASSERT_EQ(1u, notices.said.size());
    EXPECT_NE(std::string::npos, notices.said[0].find("remark of pattern 020 was not saved"))
        << notices.said[0];
    // After a refusal the catalogue must not go on showing a remark that was never saved.
    EXPECT_NE("New", RemarkText(program.catalogue.remarks[19]));
  }
  // The file that was loaded is written.
  AddPatternFile(20, "Old remark");
  ScanPatternLibrary(program);
  // Changes one character in place and leaves the length at 10, so "Old remark" becomes "Gld
  // remark".
  program.catalogue.remarks[19].chars[0] = 'G';
  EXPECT_TRUE(RewriteRemark(program, 20));
  EXPECT_EQ("Gld remark", RemarkText(program.catalogue.remarks[19]));
}

TEST_F(CatalogueTest, RefreshWhileTwelveAreMarkedLeavesTheNewPatternUnmarked) {
  for (uint8_t n = 1; n <= 12; ++n) AddPatternFile(n);
  ScanPatternLibrary(program);
  AddPatternFile(40);
  // The result tells whether the pattern is present, not whether it got a mark: with 1 to 12
  // marked, 40 is present and stays unmarked.
  EXPECT_TRUE(LoadCatalogueEntry(program, 40));
  EXPECT_TRUE(IsExisting(program, 40));
  EXPECT_FALSE(IsMarked(program, 40));
  ExpectInvariants();
}

// Pattern 5 is the control: after the erase its mark is the one that remains. The parent directory
// of the checks stays as well.
TEST_F(CatalogueTest, EraseRemovesFileMarkRemarkDateAndCheckFiles) {
  AddPatternFile(4, "Door bell");
  AddPatternFile(5);
  ScanPatternLibrary(program);
  WriteHostFile("checks\\check004\\09251002.wav", {1, 2, 3});
  WriteHostFile("checks\\check004\\092510AA.wav", {4});
  ErasePattern(program, 4);
  EXPECT_FALSE(HostExists("patterns\\patt004.wav"));
  EXPECT_FALSE(HostExists("checks\\check004"));
  EXPECT_TRUE(HostExists("checks"));
  EXPECT_FALSE(IsExisting(program, 4));
  EXPECT_FALSE(IsMarked(program, 4));
  EXPECT_EQ(1, CountMarked(program));
  EXPECT_EQ("Pattern-004", RemarkText(program.catalogue.remarks[3]));
  // The default "Pattern-004" is 11 characters, longer than the 9 of "Door bell"; the rest of the
  // array has to be zero.
  EXPECT_EQ(11, program.catalogue.remarks[3].length);
  EXPECT_TRUE(std::all_of(program.catalogue.remarks[3].chars.begin() + 11,
                          program.catalogue.remarks[3].chars.end(),
                          [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(std::string(18, ' '), std::string(program.catalogue.creation_dates[3].data(), 18));
  ExpectInvariants();
}

TEST_F(CatalogueTest, RemoveCheckDirectoryCases) {
  // No directory at all: nothing happens, nothing is reported.
  EXPECT_EQ(std::nullopt, ExitCodeOf([&] { RemoveCheckDirectory(program, 9); }));
  // An empty directory goes at the first removal.
  fs::create_directories(Host("checks\\check009"));
  RemoveCheckDirectory(program, 9);
  EXPECT_FALSE(HostExists("checks\\check009"));
  // Files are deleted first; other patterns' files stay.
  WriteHostFile("checks\\check009\\01010101.wav", {1});
  WriteHostFile("checks\\check009\\NOTES.TXT", {2});
  WriteHostFile("checks\\check010\\01010101.wav", {3});
  RemoveCheckDirectory(program, 9);
  EXPECT_FALSE(HostExists("checks\\check009"));
  EXPECT_TRUE(HostExists("checks\\check010\\01010101.wav"));
}

TEST_F(CatalogueTest, CheckDirectoryThatCannotBeEmptiedIsAFileError) {
  // A read-only file is found but cannot be deleted.
  WriteHostFile("checks\\check009\\01010101.wav", {1});
  // This replaces the whole mode, so the owner's write permission is gone, which is what must make
  // the program's delete fail.
  fs::permissions(Host("checks\\check009\\01010101.wav"), fs::perms::owner_read);
  ExpectFileErrorExit([&] { RemoveCheckDirectory(program, 9); });
  // Each obstacle is removed before the next is set up, so that every failure has a single cause.
  fs::remove(Host("checks\\check009\\01010101.wav"));
  // A hidden file and a subdirectory are not found by the search; the second removal fails.
  WriteHostFile("checks\\check009\\.hidden", {1});
  ExpectFileErrorExit([&] { RemoveCheckDirectory(program, 9); });
  fs::remove(Host("checks\\check009\\.hidden"));
  fs::create_directories(Host("checks\\check009\\sub"));
  ExpectFileErrorExit([&] { RemoveCheckDirectory(program, 9); });
}

TEST_F(CatalogueTest, SetCurrentPatternNamesThePatternInEveryText) {
  SetCurrentPattern(program, 7);
  const LibraryTexts& texts = program.catalogue.texts;
  EXPECT_EQ("patterns\\patt007.wav", texts.pattern_file_name.view());
  EXPECT_EQ("Pattern-007 is PLAYING...", texts.playing.view());
  EXPECT_EQ("Pattern-007 is RECORDING..", texts.recording.view());
  EXPECT_EQ("REPLACE Existing Pattern-007 ?", texts.replace_question.view());
  EXPECT_EQ("ERASE Existing Pattern-007 ?", texts.erase_question.view());
  // Going from 007 to 255 changes all three digits, so a digit left over from the previous pattern
  // would show.
  SetCurrentPattern(program, 255);
  EXPECT_EQ("ERASE Existing Pattern-255 ?", texts.erase_question.view());
}

TEST_F(CatalogueTest, PatternAtRowFollowsListTop) {
  AddPatternFile(245);
  ScanPatternLibrary(program);
  // Row r shows pattern list_top + r, so with 244 the twelve rows end at 244 + 11 = 255, the
  // highest number. An absent pattern still gets its row, with exists false.
  program.catalogue.list_top = 244;
  const TableRow first = PatternAtRow(program, 0);
  const TableRow second = PatternAtRow(program, 1);
  const TableRow last = PatternAtRow(program, 11);
  EXPECT_EQ(244, first.pattern);
  EXPECT_FALSE(first.exists);
  EXPECT_EQ(245, second.pattern);
  EXPECT_TRUE(second.exists);
  EXPECT_EQ(255, last.pattern);
}

}  // namespace
}  // namespace sonotrace
