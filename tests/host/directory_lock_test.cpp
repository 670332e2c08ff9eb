// One writer per program directory: the lock refuses a second taker at once, naming the
// holder, and never makes a directory that is not there.
#include "host/run/directory_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/test_machine.h"

namespace sonotrace::host {
namespace {

namespace fs = std::filesystem;

TEST(DirectoryLock, ASecondTakerIsRefusedUntilTheFirstLetsGo) {
  test_support::TempDirectory directory;
  std::string error;
  {
    std::optional<DirectoryLock> first = DirectoryLock::Take(directory.path(), error);
    ASSERT_TRUE(first.has_value()) << error;
    // flock belongs to the open file, so a second open in this process conflicts as well.
    EXPECT_FALSE(DirectoryLock::Take(directory.path(), error).has_value());
    EXPECT_NE(error.find("is in use by another run (process " + std::to_string(::getpid())),
              std::string::npos)
        << error;
  }
  error.clear();
  EXPECT_TRUE(DirectoryLock::Take(directory.path(), error).has_value()) << error;
  EXPECT_TRUE(fs::is_empty(directory.path())) << "the lock makes no file";
}

TEST(DirectoryLock, AMissingDirectoryIsRefusedAndNotMade) {
  test_support::TempDirectory directory;
  const fs::path missing = directory.path() / "missing";
  std::string error;
  EXPECT_FALSE(DirectoryLock::Take(missing, error).has_value());
  EXPECT_NE(error.find("cannot open the program directory"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace sonotrace::host
