#include "platform/dos/dos_path.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/dos/unique_fd.h"
#include "support/test_machine.h"

namespace sonotrace::platform {
namespace {

namespace fs = std::filesystem;

// A settled check directory of many files: the single miss of a coincidence's name probe
// keeps nothing of its listing (an always-on run with check files would grow for ever), and
// a run of misses, looked up through the index then, finds what the listing finds.
TEST(LookUpEntry, AMissKeepsNothingOfALargeDirectoryAndManyMissesFindTheSame) {
  test_support::TempDirectory directory;
  const fs::path checks = directory.path() / "check001";
  fs::create_directory(checks);
  constexpr int kFiles = 20'000;
  for (int i = 0; i < kFiles; ++i)
    std::ofstream(checks / (std::string("F").append(std::to_string(1000000 + i)).append(".WAV")));
  std::ofstream(checks / "Mixed.Wav") << "m";
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // settled
  UniqueFd fd(::open(checks.c_str(), O_RDONLY | O_DIRECTORY));

  const std::size_t before = mallinfo2().uordblks;
  EXPECT_EQ(HostEntryType::kMissing, LookUpEntry(fd.get(), "03151200.WAV").type);
  const std::size_t after = mallinfo2().uordblks;
  // The names alone take over a megabyte; a few kilobytes of the C library's may stay.
  EXPECT_LT(after, before + 64 * 1024) << "heap in use grew by " << (after - before) << " bytes";

  for (int probe = 0; probe < 8; ++probe) {
    SCOPED_TRACE(probe);
    EXPECT_EQ(
        HostEntryType::kMissing,
        LookUpEntry(fd.get(), std::string("0315120").append(std::to_string(probe)).append(".WAV"))
            .type);
    const HostEntry mixed = LookUpEntry(fd.get(), "MIXED.WAV");
    EXPECT_EQ(HostEntryType::kFile, mixed.type);
    EXPECT_EQ("Mixed.Wav", mixed.host_name);
  }
}

}  // namespace
}  // namespace sonotrace::platform
