// An audio file of any content as the card's input, opened and read as the host runner
// does it (any format libsndfile reads, mixed to mono and resampled to 6144 Hz). Opening may
// refuse the file; reading must end (the file's end or the limit here) without a crash, give
// no more samples than asked, stay finished once finished, and never hold more than a few
// hundred thousand resampled samples, whatever rate the header claims.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "host/audio/audio_file_input.h"
#include "host/audio/counting_input.h"

namespace {

constexpr int kCardRateHz = 6144;
constexpr std::size_t kReadSamples = 256;  // what the card takes in one go at most
// Long files are cut here: a minute of the card's input.
constexpr int64_t kMaxSamples = 60 * kCardRateHz;
// What the input may hold between two reads (it aims at 64 Ki; the resampler adds its delay).
constexpr std::size_t kMaxBufferedSamples = 256 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace sonotrace;
  const std::filesystem::path path = fuzz::ScratchDirectory() / "input.audio";
  fuzz::WriteFile(path, {data, size});
  // What OpenAudioFileInput gives the host runner, kept typed to watch its buffer.
  std::string error;
  std::unique_ptr<host::AudioFileInput> opened = host::AudioFileInput::Open(path.string(), &error);
  if (!opened) {
    fuzz::Require(!error.empty(), "a file refused without a reason");
    return 0;
  }
  const host::AudioFileInput& file = *opened;
  host::CountingInput input(std::move(opened));
  input.Start(kCardRateHz);
  std::vector<int16_t> block(kReadSamples);
  while (input.samples_read() < kMaxSamples) {
    const std::size_t got = input.Read(block);
    fuzz::Require(got <= block.size(), "more samples than asked");
    fuzz::Require(file.buffered_samples() <= kMaxBufferedSamples, "too many samples held");
    if (got < block.size()) {
      fuzz::Require(input.Finished(), "a short read before the end");
      fuzz::Require(input.Read(block) == 0, "samples after the end");
      break;
    }
  }
  return 0;
}
