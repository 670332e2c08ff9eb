// A live stream through a FIFO as the card's input: every sample arrives in order, a read
// never waits for the stream, the end is seen, and a fast producer is held back, not cut.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "host/audio_file_input.h"
#include "host/stream_input.h"
#include "support/audio_files.h"
#include "support/memory_audio.h"
#include "support/sb16_rig.h"

namespace sonotrace::testing {
namespace {

using host::AudioFileInput;
using host::StreamInput;

// Sun AU with an unknown length, as a decoder writes it into a pipe: 16-bit big-endian mono.
std::vector<uint8_t> AuHeader(int rate_hz) {
  auto be32 = [](std::vector<uint8_t>& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
  };
  std::vector<uint8_t> header = {'.', 's', 'n', 'd'};
  be32(header, 24);          // data offset
  be32(header, 0xFFFFFFFF);  // length unknown
  be32(header, 3);           // 16-bit linear PCM
  be32(header, static_cast<uint32_t>(rate_hz));
  be32(header, 1);  // channels
  return header;
}

void WriteSamples(std::FILE* f, std::span<const int16_t> samples) {
  std::vector<uint8_t> bytes;
  for (int16_t s : samples) {
    bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    bytes.push_back(static_cast<uint8_t>(s));
  }
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fflush(f);
}

// A FIFO with a writer thread: `write` gets the open stream after the header went out.
class Fifo {
 public:
  explicit Fifo(std::function<void(std::FILE*)> write) {
    path_ = dir_.File("stream.au");
    EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0);
    writer_ = std::thread([this, write] {
      std::FILE* f = std::fopen(path_.c_str(), "wb");
      const std::vector<uint8_t> header = AuHeader(kProgramRateHz);
      std::fwrite(header.data(), 1, header.size(), f);
      std::fflush(f);
      write(f);
      std::fclose(f);
    });
  }
  ~Fifo() { writer_.join(); }
  std::unique_ptr<StreamInput> Open(int latency_ms) {
    std::string error;
    auto file = AudioFileInput::Open(path_, &error);  // blocks until the header is there
    EXPECT_NE(file, nullptr) << error;
    auto input = std::make_unique<StreamInput>(std::move(file), latency_ms);
    input->Start(kProgramRateHz);
    return input;
  }

 private:
  ScratchDirectory dir_;
  std::string path_;
  std::thread writer_;
};

// Reads until the input has ended (or `until` samples came), as the card would, by blocks.
std::vector<int16_t> ReadAll(StreamInput& input, std::size_t until = SIZE_MAX) {
  std::vector<int16_t> got;
  std::vector<int16_t> block(256);
  while (!input.Finished() && got.size() < until) {
    const std::size_t n = input.Read(block);
    got.insert(got.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
    if (n < block.size()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return got;
}

TEST(StreamInput, AProducerFasterThanTheRingIsHeldBackAndEverySampleArrivesInOrder) {
  // Twelve seconds of samples: more than the ring's eight, written at once.
  const std::vector<int16_t> ramp = Ramp16(12 * kProgramRateHz, 7);
  Fifo fifo([&](std::FILE* f) { WriteSamples(f, ramp); });
  auto input = fifo.Open(100);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the ring fills up
  const std::vector<int16_t> got = ReadAll(*input);
  ASSERT_EQ(got.size(), ramp.size());
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], ramp[i]) << i;
  EXPECT_TRUE(input->Finished());
  std::vector<int16_t> after(256);
  EXPECT_EQ(input->Read(after), 0u);
}

TEST(StreamInput, AReadDoesNotWaitForAStreamThatIsLate) {
  // The decoder reads 4096 frames at a time: the first 5000 samples give one read's worth
  // and leave the next read blocked in the stream.
  constexpr std::size_t kDecoderRead = 4096;
  const std::vector<int16_t> ramp = Ramp16(10000, 5);
  std::promise<void> late_read_seen;
  Fifo fifo([&](std::FILE* f) {
    WriteSamples(f, std::span(ramp).first(5000));
    // The stream stalls until the reader has asked for more and come back empty-handed:
    // a read that waited for the stream would never return.
    late_read_seen.get_future().wait();
    WriteSamples(f, std::span(ramp).subspan(5000));
  });
  auto input = fifo.Open(0);
  std::vector<int16_t> got = ReadAll(*input, kDecoderRead);
  std::vector<int16_t> block(256);
  EXPECT_EQ(input->Read(block), 0u);
  EXPECT_FALSE(input->Finished());
  late_read_seen.set_value();
  const std::vector<int16_t> rest = ReadAll(*input);
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_EQ(got, ramp);
}

TEST(StreamInput, AStreamShorterThanTheLatencyIsStillHeardWhenItEnds) {
  const std::vector<int16_t> ramp = Ramp16(300, 3);
  Fifo fifo([&](std::FILE* f) { WriteSamples(f, ramp); });
  auto input = fifo.Open(1000);  // a second in hand: more than the whole stream
  EXPECT_EQ(ReadAll(*input), ramp);
  EXPECT_TRUE(input->Finished());
}

TEST(StreamInput, PipesFifosAndDevicesAreStreamsRegularFilesAreNot) {
  ScratchDirectory dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string regular = dir.File("regular.wav");
  WriteWav16(regular, kProgramRateHz, 1, Ramp16(256));
  EXPECT_TRUE(StreamInput::IsStream(fifo.c_str()));
  EXPECT_TRUE(StreamInput::IsStream("/dev/null"));
  EXPECT_FALSE(StreamInput::IsStream(regular.c_str()));
  EXPECT_FALSE(StreamInput::IsStream(dir.File("missing").c_str()));
}

}  // namespace
}  // namespace sonotrace::testing
