// Check files hold the last 18,432 captured samples, oldest first, also while the capture
// keeps storing blocks during the save; sox reads them as three seconds of 6144 Hz mono.
#include "engine/check_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "screens/coincidence/coincidence_fixture.h"
#include "engine/coincidence.h"
#include "engine/log_file.h"
#include "support/sox.h"

namespace sonotrace {
namespace {

constexpr uint32_t kRingAddress = 0x20000;
constexpr uint32_t kRingBytes = 36'864;
constexpr uint32_t kBlockBytes = 512;  // 256 samples per half-block

// Stores blocks into the InputRing as the comparison capture handler does; sample number i
// of the capture has the value i, so any sample out of order shows.
class CaptureSimulator {
 public:
  explicit CaptureSimulator(Program& program) : program_(program) {}
  void StoreBlock() {
    const auto ring = program_.pc.Ram(kRingAddress, kRingBytes);
    uint16_t& position = program_.capture.ring_write_position;
    for (uint32_t i = 0; i < kBlockBytes / 2; ++i) {
      const uint16_t value = static_cast<uint16_t>(samples_++);
      ring[position + 2 * i] = static_cast<uint8_t>(value);
      ring[position + 2 * i + 1] = static_cast<uint8_t>(value >> 8);
    }
    position = static_cast<uint16_t>((position + kBlockBytes) % kRingBytes);
  }
  uint32_t samples() const { return samples_; }
  // Numbers the samples of a new capture from 0 again.
  void Restart() { samples_ = 0; }

 private:
  Program& program_;
  uint32_t samples_ = 0;
};

std::vector<uint16_t> Samples(const std::vector<uint8_t>& bytes, std::size_t offset,
                              std::size_t count) {
  std::vector<uint16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<uint16_t>(bytes[offset + 2 * i] | bytes[offset + 2 * i + 1] << 8);
  }
  return samples;
}

std::vector<uint16_t> Consecutive(uint32_t first, std::size_t count) {
  std::vector<uint16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<uint16_t>(first + i);
  return samples;
}

class CheckFileTest : public test_support::CoincidenceTest {
 protected:
  CheckFileTest() {
    program.settings.check_files = 1;
    WriteLogHeader(program);
  }
  CaptureSimulator capture{program};
};

TEST_F(CheckFileTest, HoldsTheRingInTimeOrderFromTheWritePosition) {
  // Blocks captured: whole rings and a part, so the write position lies at 0, just past 0
  // and at the last block.
  for (int blocks : {72, 73, 143, 200}) {
    SCOPED_TRACE(blocks);
    ClearInputRing(program);
    program.capture.ring_write_position = 0;
    capture.Restart();
    for (int b = 0; b < blocks; ++b) capture.StoreBlock();
    program.comparison.check_file.path.Put(16, "01010101");
    program.comparison.check_file.path.Put(12, "003");
    SaveCheckFile(program);
    const std::vector<uint8_t> file = ReadHostFile("checks\\check003\\01010101.wav");
    ASSERT_EQ(37'164u, file.size());
    EXPECT_EQ(Consecutive(capture.samples() - 18'432, 18'432), Samples(file, 44, 18'432));
  }
}

TEST_F(CheckFileTest, CaptureRunningDuringTheSaveDoesNotDisturbIt) {
  for (int b = 0; b < 100; ++b) capture.StoreBlock();
  const uint32_t before = capture.samples();
  // A block arrives at every service call made with interrupts enabled.
  pc.interrupt_point = [&] { capture.StoreBlock(); };
  RecordCoincidence(program, 0, 40);
  pc.interrupt_point = nullptr;
  const uint32_t after = capture.samples();
  const std::vector<uint8_t> file = ReadHostFile("checks\\check003\\09251002.wav");
  ASSERT_EQ(37'164u, file.size());
  const std::vector<uint16_t> samples = Samples(file, 44, 18'432);
  // 18,432 consecutive samples that ended while the coincidence was handled.
  const uint32_t last = samples.back();
  EXPECT_EQ(Consecutive(last - 18'431, 18'432), samples);
  EXPECT_GE(last + 1, before);
  EXPECT_LT(last + 1, after);  // blocks did arrive during the save
}

TEST_F(CheckFileTest, EarlySaveHoldsSilenceBeforeTheFirstCapturedSamples) {
  // Whatever the ring held before (a pattern, an earlier comparison) is cleared.
  for (int b = 0; b < 72; ++b) capture.StoreBlock();
  ClearInputRing(program);
  capture.Restart();
  program.capture.ring_write_position = 512 * 30;  // not reset by a capture start
  for (int b = 0; b < 10; ++b) capture.StoreBlock();
  RecordCoincidence(program, 0, 40);
  const std::vector<uint8_t> file = ReadHostFile("checks\\check003\\09251002.wav");
  const std::vector<uint16_t> samples = Samples(file, 44, 18'432);
  const std::size_t silent = 18'432 - 10 * 256;
  EXPECT_EQ(std::vector<uint16_t>(silent, 0),
            std::vector<uint16_t>(samples.begin(), samples.begin() + silent));
  EXPECT_EQ(Consecutive(0, 10 * 256),
            std::vector<uint16_t>(samples.begin() + silent, samples.end()));
}

TEST_F(CheckFileTest, SoxReadsThreeSecondsOfTheLastCapturedSamples) {
  for (int b = 0; b < 77; ++b) capture.StoreBlock();
  RecordCoincidence(program, 2, 40);
  const auto wav = Host("checks\\check007\\09251002.wav");
  const test_support::SoxInfo info = test_support::Soxi(wav);
  EXPECT_EQ("6144", info.rate);
  EXPECT_EQ("1", info.channels);
  EXPECT_EQ("16", info.bits);
  EXPECT_EQ("3.000000", info.duration_seconds);
  const std::vector<uint8_t> decoded = test_support::SoxRawSamples(wav);
  ASSERT_EQ(36'864u, decoded.size());
  EXPECT_EQ(Consecutive(capture.samples() - 18'432, 18'432), Samples(decoded, 0, 18'432));
}

TEST_F(CheckFileTest, MissingCheckDirectoryIsAFileError) {
  std::filesystem::remove_all(Host("checks\\check003"));
  ExpectFileErrorExit([&] { RecordCoincidence(program, 0, 40); });
}

}  // namespace
}  // namespace sonotrace
