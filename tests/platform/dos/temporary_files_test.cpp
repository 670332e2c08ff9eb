/*
 * Checks the names given to half-written files and the clean-up that later removes them. A name
 * carries the process id of its writer, so the tests forge names for a process that has ended, for
 * this one and for its parent, and see which files survive. One test parses names alone, one
 * sweeps a folder tree through an open directory descriptor, and one removes check directories
 * through the DOS file system.
 */
#include "platform/dos/temporary_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos/dos_file_system.h"
#include "platform/dos/unique_fd.h"
#include "support/test_machine.h"

namespace sonotrace::platform {
namespace {

namespace fs = std::filesystem;

// The id of a process that has ended and been waited for: nobody has it.
pid_t GonePid() {
  const pid_t pid = fork();
  // The child leaves by _exit, so it runs none of the exit handlers and flushes none of the
  // buffers it copied from the test process.
  if (pid == 0) _exit(0);
  int status = 0;
  // Until it is waited for, an ended child remains a zombie and its id stays taken.
  waitpid(pid, &status, 0);
  return pid;
}

// Spelled out by hand because TemporaryFileName() gives only this process's id: NameOf(42, 7) is
// ".sonotrace-42-7.part".
std::string NameOf(pid_t pid, int number) {
  return ".sonotrace-" + std::to_string(pid) + "-" + std::to_string(number) + ".part";
}

void Touch(const fs::path& path) { std::ofstream(path) << "half"; }

TEST(TemporaryFiles, NamesTellTheirWriter) {
  EXPECT_EQ(TemporaryFileWriter(TemporaryFileName()), ::getpid());
  EXPECT_NE(TemporaryFileName(), TemporaryFileName());
  EXPECT_EQ(TemporaryFileWriter(".sonotrace-42-7.part"), 42);
  // Each near miss breaks one part of the form: a missing or empty field, id 0, a letter in the
  // id, text after the suffix, no leading dot, an id too large for its type.
  for (const char* other :
       {".sonotrace-42.part", ".sonotrace--7.part", ".sonotrace-0-7.part", ".sonotrace-4x-7.part",
        ".sonotrace-42-7.partx", "sonotrace-42-7.part", ".sonotrace-42-.part",
        ".sonotrace-99999999999999999999-1.part", "LISTING.LST", ".keep"}) {
    EXPECT_FALSE(TemporaryFileWriter(other)) << other;
  }
}

// Only what a process that is gone left, only regular files, only in the program's folders.
TEST(TemporaryFiles, RemovesOnlyWhatAGoneProcessLeftInTheProgramsFolders) {
  test_support::TempDirectory directory;
  const fs::path root = directory.path();
  const pid_t gone = GonePid();
  for (const char* folder : {"patterns", "checks/check001", "CHECKS/CHECK002", "other", "real"}) {
    fs::create_directories(root / folder);
  }
  // File 7 in "real" can also be reached as checks/check003, so it survives only if the sweep does
  // not follow directory links.
  fs::create_directory_symlink(root / "real", root / "checks" / "check003");
  const fs::path removed[] = {root / NameOf(gone, 1), root / "patterns" / NameOf(gone, 2),
                              root / "checks" / NameOf(gone, 3),
                              root / "checks" / "check001" / NameOf(gone, 4),
                              root / "CHECKS" / "CHECK002" / NameOf(gone, 5)};
  // The parent stands for another process that is still running.
  const fs::path kept[] = {root / NameOf(::getpid(), 1),
                           root / NameOf(getppid(), 1),
                           root / "other" / NameOf(gone, 6),
                           root / "real" / NameOf(gone, 7),
                           root / ".keep",
                           root / "listing.lst"};
  for (const fs::path& path : removed) Touch(path);
  for (const fs::path& path : kept) Touch(path);
  fs::create_directory(root / "checks" / NameOf(gone, 8));           // a directory
  fs::create_symlink(root / "listing.lst", root / NameOf(gone, 9));  // a link

  UniqueFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY));
  // Five is the size of removed; directory 8 and link 9 bear a gone writer's name but are not
  // counted.
  EXPECT_EQ(5, RemoveLeftTemporaryFilesBelow(fd.get()));
  for (const fs::path& path : removed) EXPECT_FALSE(fs::exists(path)) << path;
  for (const fs::path& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::is_directory(root / "checks" / NameOf(gone, 8)));
  EXPECT_TRUE(fs::is_symlink(root / NameOf(gone, 9)));
}

// A check directory that holds only a killed run's half-written file is removed (ERASE, a
// replacing import); one that a running process is still writing in is not empty.
TEST(TemporaryFiles, DoNotKeepADirectoryFromBeingRemoved) {
  test_support::TempDirectory directory;
  const fs::path checks = directory.path() / "checks";
  fs::create_directories(checks / "check001");
  fs::create_directories(checks / "check002");
  Touch(checks / "check001" / NameOf(GonePid(), 1));
  Touch(checks / "check002" / NameOf(getppid(), 1));
  DosFileSystem dos(directory.path());
  EXPECT_TRUE(dos.RemoveDirectory("checks\\check001").ok());
  EXPECT_FALSE(fs::exists(checks / "check001"));
  EXPECT_EQ(kDosAccessDenied, dos.RemoveDirectory("checks\\check002").error);
  EXPECT_TRUE(fs::exists(checks / "check002" / NameOf(getppid(), 1)));
}

}  // namespace
}  // namespace sonotrace::platform
