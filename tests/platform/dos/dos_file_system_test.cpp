/*
 * Drives DosFileSystem with DOS-style paths, handles and search patterns over a real host
 * directory, then checks both the DOS result and what is left on the host. The fixture builds a
 * new directory tree and one DosFileSystem per test; tests that need fresh operation counts or
 * another root build their own. A file made with CreateFile reaches its name only at a successful
 * close, so tests close it before reading it back through the host. Faults are set by operation
 * kind and call number, counted from the object's construction, and RunScenario supplies a fixed
 * run of calls for them to hit. Two tests mount a small tmpfs to fill a disk and skip themselves
 * where that is not permitted.
 */
#include "platform/dos/dos_file_system.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace sonotrace::platform {
namespace {

namespace fs = std::filesystem;

// The two iterators select the vector's range constructor, so the result holds just the
// characters, without a terminating null: "abc" gives 3 bytes.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A fresh host directory per test: "root" is the program's current directory, "outside"
// a sibling that no program path may reach.
class DosFileSystemTest : public ::testing::Test {
 protected:
  // mkdtemp overwrites the XXXXXX in place, so the pattern has to be a writable string. The root
  // directory must exist before the DosFileSystem is built, because its constructor throws on a
  // missing one.
  DosFileSystemTest() {
    std::string pattern = (fs::temp_directory_path() / "dos_fs_XXXXXX").string();
    base_ = mkdtemp(pattern.data());
    fs::create_directory(root());
    fs::create_directory(outside());
    dos_ = std::make_unique<DosFileSystem>(root());
  }
  // The file system object goes first, so that it is finished with the tree before the tree is
  // deleted. The error_code overload keeps a failed removal from throwing out of the destructor.
  ~DosFileSystemTest() override {
    dos_.reset();
    std::error_code ignored;
    fs::remove_all(base_, ignored);
  }

  fs::path root() const { return base_ / "root"; }
  fs::path outside() const { return base_ / "outside"; }
  // Makes missing parent directories, so a test can name a nested path directly. An existing file
  // is truncated, and the temporary stream closes at the end of the statement, so the content is
  // in the file when the next call looks at it.
  static void WriteHost(const fs::path& path, std::string_view content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  // Reads raw characters, so nulls and line ends come back as stored. A file that cannot be opened
  // gives an empty string, the same as an empty file; tests that care about the difference check
  // existence as well.
  static std::string ReadHost(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Every name a search returns, first to last.
  std::vector<std::string> FindAll(std::string_view pattern, uint8_t attributes,
                                   uint16_t* first_error = nullptr) {
    std::vector<std::string> names;
    // The search state lives in the DosFileSystem, not in the result: FindNext takes no argument
    // and carries on from the latest FindFirst. A second search started inside this loop would
    // therefore disturb it.
    DosResult<std::string> found = dos_->FindFirst(pattern, attributes);
    // Reports how the search began, before the loop overwrites the result. The error that ends the
    // loop is not passed on.
    if (first_error) *first_error = found.error;
    while (found.ok()) {
      names.push_back(found.value);
      found = dos_->FindNext();
    }
    return names;
  }
  // Returns an open handle that the caller has to close for the file to appear. A failure is
  // recorded with EXPECT, since ASSERT cannot be used in a function that returns a value, and the
  // test then carries on with whatever value came back.
  uint16_t Create(std::string_view path) {
    const auto created = dos_->CreateFile(path, kAttrNormal);
    EXPECT_TRUE(created.ok()) << path << " error " << created.error;
    return created.value;
  }

  // Parent of both root and outside, so removing this one directory cleans up everything a test
  // made in either.
  fs::path base_;
  // Held by pointer because it can be built only after the directories exist and must be destroyed
  // before they are removed.
  std::unique_ptr<DosFileSystem> dos_;
};

TEST_F(DosFileSystemTest, CreateWriteSeekReadBack) {
  const uint16_t handle = Create("data.bin");
  EXPECT_GE(handle, kFirstFileHandle);
  const auto text = Bytes("0123456789");
  EXPECT_EQ(dos_->WriteFile(handle, text).value, 10);
  // From the end with offset 0 the position is the length.
  EXPECT_EQ(dos_->SeekFile(handle, 0, DosSeekOrigin::kEnd).value, 10u);
  // The length is 10, so 3 before the end is position 7.
  EXPECT_EQ(dos_->SeekFile(handle, -3, DosSeekOrigin::kEnd).value, 7u);
  EXPECT_EQ(dos_->SeekFile(handle, 4, DosSeekOrigin::kStart).value, 4u);
  std::vector<uint8_t> got(3);
  EXPECT_EQ(dos_->ReadFile(handle, got).value, 3);
  EXPECT_EQ(got, Bytes("456"));
  // The read of 3 bytes from 4 left the position at 7, and 2 back from there is 5. The next read
  // then finds only bytes 5 to 9.
  EXPECT_EQ(dos_->SeekFile(handle, -2, DosSeekOrigin::kCurrent).value, 5u);
  // Fewer bytes than asked at the end of the file.
  std::vector<uint8_t> rest(20);
  EXPECT_EQ(dos_->ReadFile(handle, rest).value, 5);
  EXPECT_EQ(dos_->ReadFile(handle, rest).value, 0);
  // Past the end is allowed; a write there extends the file with zeros.
  EXPECT_EQ(dos_->SeekFile(handle, 12, DosSeekOrigin::kStart).value, 12u);
  // The text ends at 10 and the write starts at 12, so bytes 10 and 11 become zeros and the length
  // becomes 13.
  EXPECT_EQ(dos_->WriteFile(handle, Bytes("X")).value, 1);
  EXPECT_TRUE(dos_->CloseFile(handle).ok());
  // The explicit length 13 is needed because the expected text contains nulls, at which a plain
  // literal would be cut short.
  EXPECT_EQ(ReadHost(root() / "data.bin"), std::string("0123456789\0\0X", 13));
  EXPECT_EQ(dos_->OpenHandleCount(), 0u);
}

TEST_F(DosFileSystemTest, SeekBeforeStartFailsAndKeepsThePosition) {
  const uint16_t handle = Create("data.bin");
  dos_->WriteFile(handle, Bytes("abcdef"));
  EXPECT_EQ(dos_->SeekFile(handle, 2, DosSeekOrigin::kStart).value, 2u);
  // The target would be 2 - 3 = -1. The next two lines reach -1 as well, from the end (6 - 7) and
  // from the start, so each origin is checked against the lower bound.
  EXPECT_EQ(dos_->SeekFile(handle, -3, DosSeekOrigin::kCurrent).error, kDosSeekError);
  EXPECT_EQ(dos_->SeekFile(handle, -7, DosSeekOrigin::kEnd).error, kDosSeekError);
  EXPECT_EQ(dos_->SeekFile(handle, -1, DosSeekOrigin::kStart).error, kDosSeekError);
  // Moving by 0 from the current position reads the position without changing it; it is still the
  // 2 set before the three refused seeks.
  EXPECT_EQ(dos_->SeekFile(handle, 0, DosSeekOrigin::kCurrent).value, 2u);
}

TEST_F(DosFileSystemTest, CreateReplacesTheExistingFileWhateverItsCase) {
  WriteHost(root() / "LISTING.LST", "old contents");
  const uint16_t handle = Create("listing.lst");
  // A length of 0 shows that the new handle does not see the old contents, although the old file
  // is still in place until the close.
  EXPECT_EQ(dos_->SeekFile(handle, 0, DosSeekOrigin::kEnd).value, 0u);
  dos_->WriteFile(handle, Bytes("new"));
  dos_->CloseFile(handle);
  EXPECT_EQ(ReadHost(root() / "LISTING.LST"), "new");
  // The existing file keeps its host spelling. On a case-sensitive host a second file spelled as
  // the program wrote it would leave two candidates for the same DOS name.
  EXPECT_FALSE(fs::exists(root() / "listing.lst"));
}

TEST_F(DosFileSystemTest, CreateAndOpenRefusals) {
  fs::create_directory(root() / "patterns");
  WriteHost(root() / "locked.txt", "keep");
  // Only read bits remain, which is what makes the file read-only to the DOS side: it can be
  // opened for reading but not for writing, and not replaced by a create.
  fs::permissions(root() / "locked.txt", fs::perms::owner_read | fs::perms::group_read);
  ASSERT_EQ(mkfifo((root() / "pipe").c_str(), 0600), 0);
  // One path with the error expected from a create and from an open for reading; kDosNoError means
  // the call must succeed.
  struct Case {
    std::string path;
    uint16_t create_error;
    uint16_t open_read_error;
  };
  const Case cases[] = {
      {"patterns", kDosAccessDenied, kDosAccessDenied},  // a directory
      {"locked.txt", kDosAccessDenied, kDosNoError},     // read-only
      {"pipe", kDosAccessDenied, kDosAccessDenied},      // not a file (and no hang)
      {"missing.txt", kDosNoError, kDosFileNotFound},
      {"nodir\\f.txt", kDosPathNotFound, kDosPathNotFound},
      {"patterns\\..", kDosAccessDenied, kDosAccessDenied},  // the current directory
  };
  for (const Case& c : cases) {
    // The open has to come before the create in each round. For missing.txt the open must fail
    // with kDosFileNotFound, and the create that follows then makes the file.
    const auto opened = dos_->OpenFile(c.path, DosOpenMode::kRead);
    EXPECT_EQ(opened.error, c.open_read_error) << c.path;
    // Handles from successful calls are closed at once, so that the count of open handles at the
    // end of the test can be 0.
    if (opened.ok()) dos_->CloseFile(opened.value);
    const auto created = dos_->CreateFile(c.path, kAttrNormal);
    EXPECT_EQ(created.error, c.create_error) << c.path;
    if (created.ok()) dos_->CloseFile(created.value);
  }
  EXPECT_EQ(dos_->OpenFile("locked.txt", DosOpenMode::kWrite).error, kDosAccessDenied);
  // A create cannot be used to make a directory: the directory attribute is refused even though
  // the name is free.
  EXPECT_EQ(dos_->CreateFile("dir.new", kAttrDirectory).error, kDosAccessDenied);
  EXPECT_EQ(ReadHost(root() / "locked.txt"), "keep");
  EXPECT_EQ(dos_->OpenHandleCount(), 0u);
}

TEST_F(DosFileSystemTest, HandleModesAreEnforced) {
  WriteHost(root() / "a.txt", "abc");
  // Two handles on one file, each with its own position: the write below moves the writer on and
  // leaves the reader at 0.
  const auto reader = dos_->OpenFile("a.txt", DosOpenMode::kRead);
  const auto writer = dos_->OpenFile("a.txt", DosOpenMode::kWrite);
  ASSERT_TRUE(reader.ok() && writer.ok());
  std::vector<uint8_t> buffer(3);
  EXPECT_EQ(dos_->WriteFile(reader.value, Bytes("x")).error, kDosAccessDenied);
  EXPECT_EQ(dos_->ReadFile(writer.value, buffer).error, kDosAccessDenied);
  // Open for writing does not truncate; it writes over from the start.
  EXPECT_EQ(dos_->WriteFile(writer.value, Bytes("X")).value, 1);
  dos_->CloseFile(writer.value);
  // The reader was opened before the write and still sees the X. An opened file is changed in
  // place, unlike a created one, whose data stays out of sight until the close.
  EXPECT_EQ(dos_->ReadFile(reader.value, buffer).value, 3);
  EXPECT_EQ(buffer, Bytes("Xbc"));
  dos_->CloseFile(reader.value);
}

TEST_F(DosFileSystemTest, HandleTableIsBoundedAndReusesTheLowestHandle) {
  WriteHost(root() / "keep.txt", "keep");
  std::vector<uint16_t> handles;
  for (std::size_t i = 0; i < kFileHandleCount; ++i) {
    const auto opened = dos_->OpenFile("keep.txt", DosOpenMode::kRead);
    ASSERT_TRUE(opened.ok());
    // Handles are given out in rising order without gaps, starting at kFirstFileHandle, until
    // kFileHandleCount files are open.
    EXPECT_EQ(opened.value, kFirstFileHandle + i);
    handles.push_back(opened.value);
  }
  EXPECT_EQ(dos_->OpenFile("keep.txt", DosOpenMode::kRead).error, kDosTooManyOpenFiles);
  // A full table must not truncate the file before refusing the create.
  EXPECT_EQ(dos_->CreateFile("keep.txt", kAttrNormal).error, kDosTooManyOpenFiles);
  EXPECT_EQ(ReadHost(root() / "keep.txt"), "keep");
  EXPECT_TRUE(dos_->CloseFile(handles[3]).ok());
  // Only the fourth handle is free at this point, so the open has to return that very number and
  // not a new, higher one.
  EXPECT_EQ(dos_->OpenFile("keep.txt", DosOpenMode::kRead).value, handles[3]);
  dos_->CloseAll();
  EXPECT_EQ(dos_->OpenHandleCount(), 0u);
  // CloseAll ends the handles themselves, so a number kept from before is refused like one that
  // was never given out.
  EXPECT_EQ(dos_->CloseFile(handles[0]).error, kDosInvalidHandle);
}

TEST_F(DosFileSystemTest, InvalidHandles) {
  std::vector<uint8_t> buffer(4);
  // kFirstFileHandle is in the list because no file is open yet: a number that a file could have
  // is refused just like one outside the table.
  for (const uint16_t handle :
       {uint16_t{0}, uint16_t{4}, kFirstFileHandle, uint16_t{20}, uint16_t{0xFFFF}}) {
    EXPECT_EQ(dos_->ReadFile(handle, buffer).error, kDosInvalidHandle) << handle;
    EXPECT_EQ(dos_->WriteFile(handle, buffer).error, kDosInvalidHandle) << handle;
    EXPECT_EQ(dos_->SeekFile(handle, 0, DosSeekOrigin::kEnd).error, kDosInvalidHandle);
    EXPECT_EQ(dos_->CloseFile(handle).error, kDosInvalidHandle) << handle;
  }
  const uint16_t handle = Create("a.txt");
  EXPECT_TRUE(dos_->CloseFile(handle).ok());
  EXPECT_EQ(dos_->CloseFile(handle).error, kDosInvalidHandle);
}

TEST_F(DosFileSystemTest, ZeroByteWriteIsANoOp) {
  const uint16_t handle = Create("a.txt");
  dos_->WriteFile(handle, Bytes("abcdef"));
  // Stands in the middle of the file so that a cut at the position would show. Under DOS itself a
  // write of zero bytes sets the length to the position, which would leave "ab" here; this class
  // keeps all six characters.
  dos_->SeekFile(handle, 2, DosSeekOrigin::kStart);
  const auto written = dos_->WriteFile(handle, {});
  EXPECT_TRUE(written.ok());
  EXPECT_EQ(written.value, 0);
  dos_->CloseFile(handle);
  EXPECT_EQ(ReadHost(root() / "a.txt"), "abcdef");
}

TEST_F(DosFileSystemTest, PathsNeverLeaveTheCurrentDirectory) {
  // Content to look for after the loop: it must be unchanged, and it must still be the only entry
  // outside.
  WriteHost(outside() / "secret.txt", "secret");
  WriteHost(root() / "sub" / "f.txt", "inside");
  // A decoy of the same name inside: ".." taken as "stay here" at the top would open it.
  WriteHost(root() / "outside" / "secret.txt", "decoy");
  fs::create_directory_symlink(outside(), root() / "link");
  // Each kind of bad path is here: a leading separator, a drive letter, a climb above the top, a
  // link used as a directory, an empty component, an empty path, a name too long for eight
  // characters and an extension, and wildcards where a single name is needed.
  const char* refused[] = {
      "\\secret.txt",
      "/secret.txt",
      "c:secret.txt",
      "C:\\secret.txt",
      "..\\outside\\secret.txt",
      "sub\\..\\..\\outside\\secret.txt",
      "../outside/secret.txt",
      "link\\secret.txt",
      "sub\\\\f.txt",
      "sub\\",
      "",
      "longfilename.txt",
      "sub\\f*.txt",
      "sub\\f?.txt",
  };
  for (const char* path : refused) {
    // Opening, creating, deleting and making a directory must refuse the path with the same error.
    // A call that checked its path differently from the others would show up here.
    EXPECT_EQ(dos_->OpenFile(path, DosOpenMode::kRead).error, kDosPathNotFound) << path;
    EXPECT_EQ(dos_->CreateFile(path, kAttrNormal).error, kDosPathNotFound) << path;
    EXPECT_EQ(dos_->DeleteFile(path).error, kDosPathNotFound) << path;
    EXPECT_EQ(dos_->MakeDirectory(path).error, kDosPathNotFound) << path;
  }
  // Wildcards are allowed in the last part of a search pattern, so in these three it is the
  // directory part that must cause the refusal.
  EXPECT_EQ(dos_->FindFirst("link\\*.*", kAttrNormal).error, kDosPathNotFound);
  EXPECT_EQ(dos_->FindFirst("..\\outside\\*.*", kAttrNormal).error, kDosPathNotFound);
  EXPECT_EQ(dos_->FindFirst("\\*.*", kAttrNormal).error, kDosPathNotFound);
  EXPECT_EQ(ReadHost(outside() / "secret.txt"), "secret");
  // One entry means that no create or directory call from the loop put anything outside, and that
  // no delete took the file away.
  EXPECT_EQ(std::distance(fs::directory_iterator(outside()), fs::directory_iterator()), 1);
  // ".." that stays inside is fine, and "/" separates as "\" does.
  for (const char* path : {"sub\\..\\sub\\f.txt", "sub/f.txt", ".\\sub\\.\\f.txt"}) {
    const auto opened = dos_->OpenFile(path, DosOpenMode::kRead);
    EXPECT_TRUE(opened.ok()) << path;
    dos_->CloseFile(opened.value);
  }
}

TEST_F(DosFileSystemTest, NamesMatchWithoutRegardToCaseExactNameFirst) {
  WriteHost(root() / "Patterns" / "PATT007.WAV", "seven");
  WriteHost(root() / "twin.txt", "lower");
  WriteHost(root() / "TWIN.TXT", "upper");
  struct Case {
    std::string path;
    std::string content;
  };
  // Matching covers directory names as well as file names. "Twin.txt" equals neither host name
  // exactly, so byte order decides: 'T' is 0x54 and 't' is 0x74, which puts TWIN.TXT before
  // twin.txt.
  const Case cases[] = {
      {"patterns\\patt007.wav", "seven"},
      {"PATTERNS\\Patt007.Wav", "seven"},
      {"twin.txt", "lower"},  // the exact name wins
      {"TWIN.TXT", "upper"},
      {"Twin.txt", "upper"},  // otherwise the first in byte order
  };
  for (const Case& c : cases) {
    const auto opened = dos_->OpenFile(c.path, DosOpenMode::kRead);
    ASSERT_TRUE(opened.ok()) << c.path;
    std::vector<uint8_t> buffer(16);
    const auto got = dos_->ReadFile(opened.value, buffer);
    // The buffer has 16 bytes but "seven" fills only 5, so just the count that ReadFile returned
    // is compared.
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + got.value), c.content) << c.path;
    dos_->CloseFile(opened.value);
  }
}

// A directory that has not changed for a second is looked up through an index made once
// (255 probes among 100,000 other files must not list it 255 times). The index must give
// what a listing gives, and a change afterwards, by anyone, must show at once.
TEST_F(DosFileSystemTest, SettledDirectoriesAreLookedUpThroughAnIndexThatFollowsChanges) {
  WriteHost(root() / "patterns" / "PATT001.WAV", "one");
  WriteHost(root() / "patterns" / "patt002.WAV", "two");
  // Differs from the file above only in case. 'P' (0x50) sorts before 'p' (0x70), so a look-up
  // that matches neither spelling exactly must give this one.
  WriteHost(root() / "patterns" / "Patt002.wav", "other two");
  for (int i = 0; i < 200; ++i) WriteHost(root() / "patterns" / ("junk" + std::to_string(i)), "");
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // settled
  // Folds the outcome into one string, the content or "error" with its number, so that hits and
  // misses are compared the same way. Error 2 is the DOS code for a file not found.
  const auto read = [&](const char* path) {
    const auto opened = dos_->OpenFile(path, DosOpenMode::kRead);
    if (!opened.ok()) return std::string("error ") + std::to_string(opened.error);
    std::vector<uint8_t> bytes(16);
    const auto got = dos_->ReadFile(opened.value, bytes);
    dos_->CloseFile(opened.value);
    return std::string(bytes.begin(), bytes.begin() + got.value);
  };
  EXPECT_EQ(read("patterns\\patt001.wav"), "one");
  EXPECT_EQ(read("patterns\\PATT002.WAV"), "other two");  // the first in byte order
  // This miss is looked up before the file exists. The same name has to be found after it is
  // added, so neither the index nor a remembered miss may outlive a change to the directory.
  EXPECT_EQ(read("patterns\\patt003.wav"), "error 2");
  // Another process adds a file and removes one: seen at the next look-up.
  WriteHost(root() / "patterns" / "PATT003.WAV", "three");
  // The file removed is one that was found earlier, so an old index entry for it would be noticed
  // by the last check.
  fs::remove(root() / "patterns" / "PATT001.WAV");
  EXPECT_EQ(read("patterns\\patt003.wav"), "three");
  EXPECT_EQ(read("patterns\\patt001.wav"), "error 2");
}

TEST_F(DosFileSystemTest, FindReturnsFilesByDosRules) {
  const fs::path dir = root() / "checks" / "check004";
  // The last two do not fit DOS naming: "toolongname" has 11 characters before the dot, and "x
  // y.wav" contains a space. They exist on the host but appear in none of the expected lists.
  for (const char* name : {"b.wav", "A.WAV", "noext", ".hidden", "toolongname.wav", "x y.wav"}) {
    WriteHost(dir / name, "x");
  }
  fs::create_directory(dir / "sub.wav");
  // Links and the pipe below are neither plain files nor directories, so they stay out of the
  // results even when the name matches *.wav or directories are asked for.
  fs::create_symlink(dir / "b.wav", dir / "link.wav");
  fs::create_symlink(outside(), dir / "outlink");
  ASSERT_EQ(mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
  struct Case {
    std::string pattern;
    uint8_t attributes;
    std::vector<std::string> names;
  };
  // The hidden and directory attributes add entries to the ordinary files; they do not replace
  // them. "*.*" also matches a name without an extension, while "*" alone matches only such names.
  // Results keep their host spelling and come in byte order: '.' (0x2E), then 'A' (0x41), then 'b'
  // (0x62).
  const Case cases[] = {
      {"checks\\check004\\*.*", kAttrNormal, {"A.WAV", "b.wav", "noext"}},
      {"CHECKS\\Check004\\*.WAV", kAttrNormal, {"A.WAV", "b.wav"}},
      {"checks\\check004\\*", kAttrNormal, {"noext"}},
      {"checks\\check004\\?.wav", kAttrNormal, {"A.WAV", "b.wav"}},
      {"checks\\check004\\a.wav", kAttrNormal, {"A.WAV"}},
      {"checks\\check004\\*.*", kAttrHidden, {".hidden", "A.WAV", "b.wav", "noext"}},
      {"checks\\check004\\*.*", kAttrDirectory, {"A.WAV", "b.wav", "noext", "sub.wav"}},
      {"checks\\*.*", kAttrNormal, {}},
      {"checks\\*.*", kAttrDirectory, {"check004"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindAll(c.pattern, c.attributes), c.names) << c.pattern;
  }
  uint16_t error = 0;
  // The directory exists and nothing in it matches, which is a file not found. The two searches
  // after this one have no usable directory, either missing or really a file, and so report a path
  // not found.
  FindAll("checks\\check004\\*.txt", kAttrNormal, &error);
  EXPECT_EQ(error, kDosFileNotFound);
  FindAll("checks\\check005\\*.*", kAttrNormal, &error);
  EXPECT_EQ(error, kDosPathNotFound);
  FindAll("checks\\check004\\b.wav\\*.*", kAttrNormal, &error);
  EXPECT_EQ(error, kDosPathNotFound);
  // After the last name, and without a search, there are no more files.
  EXPECT_EQ(dos_->FindNext().error, kDosNoMoreFiles);
  // CloseAll is the end-of-program call, after which there must be no search left to continue.
  dos_->CloseAll();
  EXPECT_EQ(dos_->FindNext().error, kDosNoMoreFiles);
}

TEST_F(DosFileSystemTest, DeleteRules) {
  WriteHost(root() / "a.txt", "a");
  WriteHost(root() / "Locked.txt", "l");
  // On a POSIX host, deleting needs write permission on the directory, not on the file, so the
  // host would let this file go. The refusal expected below has to come from the file system class
  // looking at the file's own mode.
  fs::permissions(root() / "Locked.txt", fs::perms::owner_read);
  fs::create_directory(root() / "dir");
  struct Case {
    std::string path;
    uint16_t error;
  };
  // The order matters: the first case deletes a.txt through another spelling, and the second then
  // finds it gone.
  const Case cases[] = {
      {"A.TXT", kDosNoError},
      {"a.txt", kDosFileNotFound},
      {"nodir\\a.txt", kDosPathNotFound},
      {"dir", kDosAccessDenied},
      {"locked.txt", kDosAccessDenied},
  };
  for (const Case& c : cases) EXPECT_EQ(dos_->DeleteFile(c.path).error, c.error) << c.path;
  EXPECT_FALSE(fs::exists(root() / "a.txt"));
  EXPECT_TRUE(fs::exists(root() / "Locked.txt"));
  EXPECT_TRUE(fs::is_directory(root() / "dir"));
}

TEST_F(DosFileSystemTest, SymbolicLinksAreNeverFollowed) {
  WriteHost(outside() / "target.wav", "precious");
  fs::create_symlink(outside() / "target.wav", root() / "link.wav");
  fs::create_directory_symlink(outside(), root() / "dirlink");
  // Neither opened nor written through...
  EXPECT_EQ(dos_->OpenFile("link.wav", DosOpenMode::kRead).error, kDosAccessDenied);
  // A create normally replaces an existing name, but a link is refused, so the name stays a link.
  EXPECT_EQ(dos_->CreateFile("link.wav", kAttrNormal).error, kDosAccessDenied);
  EXPECT_EQ(dos_->RemoveDirectory("dirlink").error, kDosAccessDenied);
  EXPECT_EQ(dos_->MakeDirectory("dirlink").error, kDosAccessDenied);
  EXPECT_EQ(ReadHost(outside() / "target.wav"), "precious");
  // ...and a delete removes the link entry, never its target.
  EXPECT_TRUE(dos_->DeleteFile("LINK.WAV").ok());
  // DeleteFile refuses a real directory but accepts a link to one, because the entry being removed
  // is the link itself.
  EXPECT_TRUE(dos_->DeleteFile("dirlink").ok());
  // is_symlink looks at the entry without following it, so it answers whether the link is still
  // there, whatever its target.
  EXPECT_FALSE(fs::is_symlink(root() / "link.wav"));
  EXPECT_FALSE(fs::is_symlink(root() / "dirlink"));
  EXPECT_EQ(ReadHost(outside() / "target.wav"), "precious");
}

TEST_F(DosFileSystemTest, MakeAndRemoveDirectories) {
  WriteHost(root() / "file", "f");
  WriteHost(root() / "full" / "x.wav", "x");
  // The call is stored as a function so that it runs in the loop, not while the table is built;
  // what names the step in a failure message.
  struct Step {
    std::function<DosStatus()> run;
    uint16_t error;
    const char* what;
  };
  // Each step relies on the ones before it: checks is made, refuses removal while check004 is
  // inside, and can go once check004 has been removed. A missing directory gives a path not found
  // here, where DeleteFile gives a file not found for a missing file.
  const Step steps[] = {
      {[&] { return dos_->MakeDirectory("checks"); }, kDosNoError, "mkdir"},
      {[&] { return dos_->MakeDirectory("CHECKS"); }, kDosAccessDenied, "mkdir existing"},
      {[&] { return dos_->MakeDirectory("file"); }, kDosAccessDenied, "mkdir over a file"},
      {[&] { return dos_->MakeDirectory("checks\\check004"); }, kDosNoError, "mkdir nested"},
      {[&] { return dos_->MakeDirectory("nodir\\check004"); }, kDosPathNotFound, "no parent"},
      {[&] { return dos_->RemoveDirectory("checks"); }, kDosAccessDenied, "rmdir non-empty"},
      {[&] { return dos_->RemoveDirectory("full"); }, kDosAccessDenied, "rmdir with a file"},
      {[&] { return dos_->RemoveDirectory("file"); }, kDosAccessDenied, "rmdir a file"},
      {[&] { return dos_->RemoveDirectory("checks\\check009"); }, kDosPathNotFound, "missing"},
      {[&] { return dos_->RemoveDirectory("nodir\\check009"); }, kDosPathNotFound, "no parent"},
      {[&] { return dos_->RemoveDirectory("Checks\\Check004"); }, kDosNoError, "rmdir"},
      {[&] { return dos_->RemoveDirectory("checks"); }, kDosNoError, "rmdir emptied"},
      {[&] { return dos_->RemoveDirectory("."); }, kDosCurrentDirectory, "rmdir current"},
  };
  for (const Step& step : steps) EXPECT_EQ(step.run().error, step.error) << step.what;
  EXPECT_FALSE(fs::exists(root() / "checks"));
  EXPECT_TRUE(fs::exists(root() / "full" / "x.wav"));
}

// The program's removal of a pattern's check directory: remove, or else delete every file
// found and remove again.
TEST_F(DosFileSystemTest, CheckDirectoryRemoval) {
  auto remove_check_directory = [&]() -> uint16_t {
    const DosStatus first = dos_->RemoveDirectory("checks\\check004");
    // A missing directory counts as done, since nothing is left to remove. Any other error leads
    // to the attempt to empty it.
    if (first.ok() || first.error == kDosPathNotFound) return kDosNoError;
    // Files are deleted while the search that names them is still running, so FindNext must carry
    // on correctly after the file it last returned has gone.
    for (auto found = dos_->FindFirst("checks\\check004\\*.*", kAttrNormal); found.ok();
         found = dos_->FindNext()) {
      // A search returns bare names, so the directory has to be put in front again for the delete.
      const std::string path = "checks\\check004\\" + found.value;
      if (const DosStatus deleted = dos_->DeleteFile(path); !deleted.ok()) return deleted.error;
    }
    return dos_->RemoveDirectory("checks\\check004").error;
  };
  EXPECT_EQ(remove_check_directory(), kDosNoError);  // never had one
  WriteHost(root() / "checks" / "check004" / "09251002.wav", "x");
  WriteHost(root() / "checks" / "check004" / "10011200.WAV", "x");
  EXPECT_EQ(remove_check_directory(), kDosNoError);
  EXPECT_FALSE(fs::exists(root() / "checks" / "check004"));
  // A hidden file is not found, so the second removal fails as the program expects.
  WriteHost(root() / "checks" / "check004" / "09251002.wav", "x");
  WriteHost(root() / "checks" / "check004" / ".keep", "x");
  // The wav file is deleted before the second removal fails, so the routine can report an error
  // after having changed the disk. The two checks below confirm exactly that state.
  EXPECT_EQ(remove_check_directory(), kDosAccessDenied);
  EXPECT_FALSE(fs::exists(root() / "checks" / "check004" / "09251002.wav"));
  EXPECT_TRUE(fs::exists(root() / "checks" / "check004" / ".keep"));
}

TEST_F(DosFileSystemTest, MissingCurrentDirectoryThrows) {
  // The constructor has no DOS result to return, so a missing start directory is reported by an
  // exception.
  EXPECT_THROW(DosFileSystem(base_ / "nowhere"), std::system_error);
}

// --- Fault injection ---

// What a scenario did: the first operation that failed and its error.
struct Outcome {
  // Empty when the scenario ran to its end without a failure.
  std::optional<DosOperation> failed;
  // Stays kDosNoError for a short write, which is a successful call with a smaller count; failed
  // is still set in that case.
  uint16_t error = kDosNoError;
  uint16_t written = 0;  // the count of the short write, when one came short
};

// Every kind of operation once or more, stopping at the first failure as the program does.
Outcome RunScenario(DosFileSystem& dos) {
  Outcome outcome;
  // Fills in the outcome shared with the function and returns a copy, so each step can record its
  // failure and leave in one statement.
  auto fail = [&](DosOperation operation, uint16_t error) {
    outcome.failed = operation;
    outcome.error = error;
    return outcome;
  };
  if (auto made = dos.MakeDirectory("checks"); !made.ok()) {
    return fail(DosOperation::kMakeDirectory, made.error);
  }
  const auto created = dos.CreateFile("checks\\a.wav", kAttrNormal);
  if (!created.ok()) return fail(DosOperation::kCreate, created.error);
  const auto data = Bytes("0123456789");
  // Two writes give the fault sweep a first and a second write to fail. Seek and close occur twice
  // as well.
  for (int i = 0; i < 2; ++i) {
    const auto written = dos.WriteFile(created.value, data);
    if (!written.ok()) return fail(DosOperation::kWrite, written.error);
    // A short write reports success, so only comparing the count with the 10 bytes asked for
    // reveals it.
    if (written.value != data.size()) {
      outcome.written = written.value;
      return fail(DosOperation::kWrite, kDosNoError);
    }
  }
  // The close has to come before the open below, because the created file is not under its name
  // until then.
  if (auto closed = dos.CloseFile(created.value); !closed.ok()) {
    return fail(DosOperation::kClose, closed.error);
  }
  const auto opened = dos.OpenFile("checks\\a.wav", DosOpenMode::kRead);
  if (!opened.ok()) return fail(DosOperation::kOpen, opened.error);
  if (auto moved = dos.SeekFile(opened.value, 0, DosSeekOrigin::kEnd); !moved.ok()) {
    return fail(DosOperation::kSeek, moved.error);
  }
  if (auto moved = dos.SeekFile(opened.value, 4, DosSeekOrigin::kStart); !moved.ok()) {
    return fail(DosOperation::kSeek, moved.error);
  }
  std::vector<uint8_t> buffer(4);
  if (auto read = dos.ReadFile(opened.value, buffer); !read.ok()) {
    return fail(DosOperation::kRead, read.error);
  }
  if (auto closed = dos.CloseFile(opened.value); !closed.ok()) {
    return fail(DosOperation::kClose, closed.error);
  }
  auto found = dos.FindFirst("checks\\*.*", kAttrNormal);
  if (!found.ok()) return fail(DosOperation::kFindFirst, found.error);
  if (auto deleted = dos.DeleteFile("checks\\" + found.value); !deleted.ok()) {
    return fail(DosOperation::kDelete, deleted.error);
  }
  // The directory held one file, so the only acceptable answer is that there are no more. A fault
  // on FindNext gives that same answer and cannot be told from the normal end here.
  if (auto next = dos.FindNext(); next.error != kDosNoMoreFiles) {
    return fail(DosOperation::kFindNext, next.error);
  }
  // Works only because the one file was deleted above. It also leaves the root as it was, so the
  // scenario can run again.
  if (auto removed = dos.RemoveDirectory("checks"); !removed.ok()) {
    return fail(DosOperation::kRemoveDirectory, removed.error);
  }
  return outcome;
}

TEST_F(DosFileSystemTest, FaultSweepFailsEachOperationWithItsError) {
  // This run without faults checks the scenario itself and fills the operation counts that the
  // loops below use as their limits.
  ASSERT_FALSE(RunScenario(*dos_).failed.has_value());
  struct Kind {
    DosOperation operation;
    uint16_t error;
  };
  const Kind kinds[] = {
      {DosOperation::kCreate, kDosAccessDenied},
      {DosOperation::kOpen, kDosAccessDenied},
      {DosOperation::kRead, kDosReadFault},
      {DosOperation::kWrite, kDosWriteFault},
      {DosOperation::kSeek, kDosSeekError},
      {DosOperation::kClose, kDosInvalidHandle},
      {DosOperation::kDelete, kDosAccessDenied},
      {DosOperation::kMakeDirectory, kDosAccessDenied},
      {DosOperation::kRemoveDirectory, kDosAccessDenied},
      {DosOperation::kFindFirst, kDosFileNotFound},
      // The scenario expects "no more files" after its one file: an early end of a search
      // shows as a search that finds nothing more, so it reports the next step's outcome.
  };
  for (const Kind& kind : kinds) {
    const uint32_t count = dos_->OperationCount(kind.operation);
    // A kind the scenario never used would make the inner loop empty, and the test would pass
    // without trying it.
    ASSERT_GT(count, 0u);
    for (uint32_t nth = 1; nth <= count; ++nth) {
      std::error_code ignored;
      // A run that stopped at a fault can leave checks behind, and the next run would then fail in
      // MakeDirectory and not at the operation under test.
      fs::remove_all(root() / "checks", ignored);
      // Counting starts with the object, so each fault needs a new one; reusing an old object
      // would put the numbers out of step.
      DosFileSystem faulty(root());
      faulty.InjectFault({kind.operation, nth});
      const Outcome outcome = RunScenario(faulty);
      ASSERT_TRUE(outcome.failed.has_value()) << static_cast<int>(kind.operation) << " " << nth;
      EXPECT_EQ(*outcome.failed, kind.operation) << nth;
      EXPECT_EQ(outcome.error, kind.error) << static_cast<int>(kind.operation) << " " << nth;
      // The faulted call is counted too, and the scenario stops there, so the count equals the
      // number of the call that failed.
      EXPECT_EQ(faulty.OperationCount(kind.operation), nth);
    }
  }
}

TEST_F(DosFileSystemTest, InjectedFaultsChangeNothingOnDisk) {
  WriteHost(root() / "keep.wav", "keep");
  fs::create_directory(root() / "empty");
  // Several faults can wait at once. Each matches the first call of its own kind, so the calls of
  // the other kinds do not use it up.
  dos_->InjectFault({DosOperation::kCreate, 1});
  dos_->InjectFault({DosOperation::kDelete, 1});
  dos_->InjectFault({DosOperation::kMakeDirectory, 1});
  dos_->InjectFault({DosOperation::kRemoveDirectory, 1});
  EXPECT_EQ(dos_->CreateFile("keep.wav", kAttrNormal).error, kDosAccessDenied);
  EXPECT_EQ(dos_->DeleteFile("keep.wav").error, kDosAccessDenied);
  EXPECT_EQ(dos_->MakeDirectory("new").error, kDosAccessDenied);
  EXPECT_EQ(dos_->RemoveDirectory("empty").error, kDosAccessDenied);
  EXPECT_EQ(ReadHost(root() / "keep.wav"), "keep");
  EXPECT_FALSE(fs::exists(root() / "new"));
  EXPECT_TRUE(fs::exists(root() / "empty"));
  // Each fault fires once: the second call of the kind works.
  EXPECT_TRUE(dos_->MakeDirectory("new").ok());
}

TEST_F(DosFileSystemTest, ShortWriteWritesHalfAndReportsThatCount) {
  // The file is made on the host and opened, not created through the object: a created file with
  // an incomplete write is thrown away at the close, and its contents could not be checked.
  WriteHost(root() / "a.log", "");
  const uint16_t handle = dos_->OpenFile("a.log", DosOpenMode::kWrite).value;
  dos_->InjectFault({DosOperation::kWrite, 2, true});
  EXPECT_EQ(dos_->WriteFile(handle, Bytes("first")).value, 5);
  // The second write, so the short fault applies: 11 bytes halve to 5 by integer division, and
  // "01234" reaches the file.
  const auto written = dos_->WriteFile(handle, Bytes("0123456789a"));
  EXPECT_TRUE(written.ok());
  EXPECT_EQ(written.value, 5);
  // The position moved by the 5 bytes written, not the 11 asked for, so the "!" lands directly
  // after the 4.
  EXPECT_EQ(dos_->WriteFile(handle, Bytes("!")).value, 1);
  dos_->CloseFile(handle);
  EXPECT_EQ(ReadHost(root() / "a.log"), "first01234!");
}

// Every name in a host directory, hidden ones included.
std::vector<std::string> HostNames(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no fixed order, so the names are sorted to be compared with a written
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(DosFileSystemTest, CreatedFileAppearsOnlyWhenClosedComplete) {
  WriteHost(root() / "old.wav", "old");
  const uint16_t handle = Create("new.wav");
  const uint16_t replacing = Create("old.wav");
  EXPECT_EQ(dos_->WriteFile(handle, Bytes("new")).value, 3);
  EXPECT_EQ(dos_->WriteFile(replacing, Bytes("replaced")).value, 8);
  // Until the close the old file is what every reader sees, and the new name is absent.
  EXPECT_EQ(HostNames(root()), std::vector<std::string>{"old.wav"});
  // The object that is creating the file cannot open it by name either, so its own view agrees
  // with that of the host.
  EXPECT_EQ(dos_->OpenFile("new.wav", DosOpenMode::kRead).error, kDosFileNotFound);
  EXPECT_EQ(ReadHost(root() / "old.wav"), "old");
  EXPECT_TRUE(dos_->CloseFile(handle).ok());
  EXPECT_TRUE(dos_->CloseFile(replacing).ok());
  // The full listing also shows that nothing extra, such as a temporary name, remains after the
  // closes.
  EXPECT_EQ(HostNames(root()), (std::vector<std::string>{"new.wav", "old.wav"}));
  EXPECT_EQ(ReadHost(root() / "new.wav"), "new");
  EXPECT_EQ(ReadHost(root() / "old.wav"), "replaced");
}

TEST_F(DosFileSystemTest, FailedOrUnclosedCreatedFilesLeaveNothing) {
  WriteHost(root() / "keep.wav", "keep");
  // The close flag separates a program that closes its file after a bad write from one that ends
  // with the file still open.
  struct Case {
    const char* what;
    DosFault fault;
    bool close;
  };
  const Case cases[] = {
      {"write fault", {DosOperation::kWrite, 2, false}, true},
      {"short write", {DosOperation::kWrite, 2, true}, true},
      {"never closed (the program ended)", {DosOperation::kClose, 1, false}, false},
  };
  for (const Case& c : cases) {
    // Replacing a file and creating a new one.
    for (const char* name : {"keep.wav", "fresh.wav"}) {
      // A new object for each name starts the counts again, so the fault hits the second write or
      // the first close in both rounds.
      DosFileSystem dos(root());
      dos.InjectFault(c.fault);
      const uint16_t handle = dos.CreateFile(name, kAttrNormal).value;
      dos.WriteFile(handle, Bytes("head"));
      // The write that the first two cases hit. With the short fault, 7 / 2 = 3 bytes are taken
      // and the call itself still succeeds.
      dos.WriteFile(handle, Bytes("samples"));
      if (c.close) {
        // The close reports the earlier incomplete write even after a short one that returned no
        // error. This tells the program that the file was not kept.
        EXPECT_EQ(dos.CloseFile(handle).error, kDosWriteFault) << c.what;
      } else {
        // The faulted close leaves the handle open, and CloseAll then drops the unfinished file
        // without putting it in place.
        EXPECT_FALSE(dos.CloseFile(handle).ok());
        dos.CloseAll();
      }
    }
    EXPECT_EQ(HostNames(root()), std::vector<std::string>{"keep.wav"}) << c.what;
    EXPECT_EQ(ReadHost(root() / "keep.wav"), "keep") << c.what;
  }
}

TEST_F(DosFileSystemTest, HardLinkedFilesAreNeverWrittenThrough) {
  WriteHost(outside() / "precious.wav", "precious");
  // Both names inside the root share their data with the file outside, so writing through either
  // would change that file although no path leaves the root.
  fs::create_hard_link(outside() / "precious.wav", root() / "patt001.wav");
  fs::create_hard_link(outside() / "precious.wav", root() / "listing.lst");
  // Opening for writing is refused; reading is not.
  EXPECT_EQ(dos_->OpenFile("listing.lst", DosOpenMode::kWrite).error, kDosAccessDenied);
  EXPECT_EQ(dos_->OpenFile("listing.lst", DosOpenMode::kReadWrite).error, kDosAccessDenied);
  const auto read = dos_->OpenFile("listing.lst", DosOpenMode::kRead);
  ASSERT_TRUE(read.ok());
  dos_->CloseFile(read.value);
  // A create replaces the name in this directory with a new file.
  const uint16_t handle = Create("patt001.wav");
  dos_->WriteFile(handle, Bytes("new"));
  EXPECT_TRUE(dos_->CloseFile(handle).ok());
  EXPECT_EQ(ReadHost(root() / "patt001.wav"), "new");
  EXPECT_EQ(ReadHost(outside() / "precious.wav"), "precious");
  // There were three names for the data. The create gave patt001.wav a file of its own, which
  // leaves the outside name and listing.lst.
  EXPECT_EQ(fs::hard_link_count(outside() / "precious.wav"), 2u);
}

// A real full disk: a tmpfs of a few pages (needs the right to mount; skipped otherwise).
TEST_F(DosFileSystemTest, FullDiskLeavesNoPartialFile) {
  const fs::path disk = base_ / "disk";
  fs::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k,nr_inodes=64") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
  }
  {
    // The inner block destroys the object before the unmount, which fails while something on the
    // disk is still in use.
    DosFileSystem dos(disk);
    const std::vector<uint8_t> block(8192, 0x55);
    // The runs share one disk, so a partial file left by any of them would show in the listing
    // after it.
    for (int run = 0; run < 3; ++run) {
      const uint16_t handle = dos.CreateFile("check.wav", kAttrNormal).value;
      std::size_t written = 0;
      // Asks for 4 * 8192 = 32,768 bytes on a disk of 16k, so the later writes must come short.
      for (int i = 0; i < 4; ++i) written += dos.WriteFile(handle, block).value;
      EXPECT_LT(written, 4 * block.size());
      EXPECT_EQ(dos.CloseFile(handle).error, kDosWriteFault);
      EXPECT_TRUE(HostNames(disk).empty()) << "run " << run;
    }
  }
  ::umount(disk.c_str());
}

// An append to an opened file (a log record) that does not fit the disk is taken back whole:
// count 0, the file as it was, and the next append starts where the last whole one ended.
// A write inside the file is never cut back. Needs the right to mount (skipped otherwise).
TEST_F(DosFileSystemTest, AnAppendThatDoesNotFitTheDiskLeavesTheFileAsItWas) {
  const fs::path disk = base_ / "disk";
  fs::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k,nr_inodes=64") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
  }
  {
    // Written by the host before the object opens it, so this is an existing file being extended
    // and not a created one that waits for its close.
    WriteHost(disk / "listing.lst", std::string(5000, 'r'));
    DosFileSystem dos(disk);
    const uint16_t handle = dos.OpenFile("listing.lst", DosOpenMode::kWrite).value;
    ASSERT_EQ(dos.SeekFile(handle, 0, DosSeekOrigin::kEnd).value, 5000u);
    const std::vector<uint8_t> record(20'000, 'x');  // more than the disk holds
    const DosResult<uint16_t> put = dos.WriteFile(handle, record);
    EXPECT_TRUE(put.ok());
    // A full disk gives success with a count of 0, not an error, so a caller has to compare the
    // count to notice it.
    EXPECT_EQ(put.value, 0);
    EXPECT_EQ(fs::file_size(disk / "listing.lst"), 5000u);
    // The position goes back along with the length. Had it stayed further on, the next append
    // would leave a gap of zeros.
    EXPECT_EQ(dos.SeekFile(handle, 0, DosSeekOrigin::kCurrent).value, 5000u);
    // The two line-end characters and "next" make 6 bytes, so the file grows from 5000 to 5006.
    EXPECT_EQ(dos.WriteFile(handle, Bytes("\r\nnext")).value, 6);
    EXPECT_EQ(fs::file_size(disk / "listing.lst"), 5006u);
    // Over the old bytes and beyond: what reached the file is counted and kept.
    ASSERT_EQ(dos.SeekFile(handle, 4000, DosSeekOrigin::kStart).value, 4000u);
    const uint16_t over = dos.WriteFile(handle, record).value;
    // From 4000 to the old end at 5006 is 1006 bytes, so a larger count means the write went past
    // the end. It stays below 20,000 because the disk fills up first.
    EXPECT_GT(over, 1006);
    EXPECT_LT(over, record.size());
    // The end of what was written becomes the new length: this write began inside the file, so its
    // partial result is kept.
    EXPECT_EQ(fs::file_size(disk / "listing.lst"), 4000u + over);
    EXPECT_TRUE(dos.CloseFile(handle).ok());
  }
  ::umount(disk.c_str());
}

TEST_F(DosFileSystemTest, FaultsCountFromTheStartNotFromTheInjection) {
  const uint16_t handle = Create("a.wav");
  dos_->WriteFile(handle, Bytes("a"));
  dos_->WriteFile(handle, Bytes("b"));
  dos_->InjectFault({DosOperation::kWrite, 2});  // already past: never fires
  dos_->InjectFault({DosOperation::kWrite, 4});
  // The third write since construction, so neither fault applies: number 2 has gone by and number
  // 4 is the next call.
  EXPECT_TRUE(dos_->WriteFile(handle, Bytes("c")).ok());
  EXPECT_EQ(dos_->WriteFile(handle, Bytes("d")).error, kDosWriteFault);
  // The failed write is included in the count: a, b, c and d make four.
  EXPECT_EQ(dos_->OperationCount(DosOperation::kWrite), 4u);
  // A failed close leaves the handle open until the program ends.
  dos_->InjectFault({DosOperation::kClose, 1});
  EXPECT_EQ(dos_->CloseFile(handle).error, kDosInvalidHandle);
  EXPECT_EQ(dos_->OpenHandleCount(), 1u);
  dos_->CloseAll();
  EXPECT_EQ(dos_->OpenHandleCount(), 0u);
  // A created file that was never closed is not there.
  EXPECT_FALSE(fs::exists(root() / "a.wav"));
}

TEST_F(DosFileSystemTest, FindFaultsEndTheSearchEarly) {
  WriteHost(root() / "a.wav", "a");
  WriteHost(root() / "b.wav", "b");
  dos_->InjectFault({DosOperation::kFindNext, 1});
  // The fault is on FindNext, so the search starts normally and b.wav is still to come.
  EXPECT_EQ(dos_->FindFirst("*.*", kAttrNormal).value, "a.wav");
  // The fault looks just like the normal end of a search, so the caller never learns of b.wav.
  EXPECT_EQ(dos_->FindNext().error, kDosNoMoreFiles);
  // One FindFirst has already been counted, so number 2 is the very next one.
  dos_->InjectFault({DosOperation::kFindFirst, 2});
  EXPECT_EQ(dos_->FindFirst("*.*", kAttrNormal).error, kDosFileNotFound);
  EXPECT_EQ(dos_->FindNext().error, kDosNoMoreFiles);  // a failed first ends the old search
}

}  // namespace
}  // namespace sonotrace::platform
