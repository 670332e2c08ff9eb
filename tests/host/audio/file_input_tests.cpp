// Audio files as the card's input, all the way into the capture buffer in memory.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "host/audio/audio_file_input.h"
#include "support/audio_files.h"
#include "support/memory_audio.h"
#include "support/sb16_rig.h"

namespace sonotrace::test_support {
namespace {

using host::AudioFileInput;

std::unique_ptr<AudioFileInput> OpenOrFail(const std::string& path) {
  std::string error;
  auto input = AudioFileInput::Open(path, &error);
  EXPECT_NE(input, nullptr) << error;
  return input;
}

// The card as the program sets it up: line input, levels 22, and a file on every source.
std::vector<int16_t> CaptureFile(AudioFileInput& input, int blocks, int* quit_requests = nullptr) {
  Sb16Rig::Options options;
  options.audio = {&input, &input, &input, nullptr};
  Sb16Rig rig(options);
  EXPECT_TRUE(rig.ResetDsp());
  rig.ApplyMixerSettings(0, 22, 22);
  std::vector<int16_t> samples = rig.CaptureBlocks(blocks);
  if (quit_requests != nullptr) *quit_requests = rig.quit_requests;
  return samples;
}

TEST(AudioFileInput, FileAtTheCardsRateReachesMemorySampleExact) {
  ScratchDirectory dir;
  // A ramp through every value: any scaling, rounding, offset or drop shows.
  const std::vector<int16_t> ramp = Ramp16(40 * 256, 7);
  WriteWav16(dir.File("exact.wav"), kProgramRateHz, 1, ramp);
  auto input = OpenOrFail(dir.File("exact.wav"));
  ASSERT_NE(input, nullptr);
  const std::vector<int16_t> captured = CaptureFile(*input, 30);
  EXPECT_TRUE(input->reads_samples_directly());
  ASSERT_EQ(captured.size(), 30u * 256);
  // The first comparison block holds the file's first 256 samples, and so on.
  for (std::size_t i = 0; i < captured.size(); ++i) ASSERT_EQ(captured[i], ramp[i]) << i;
}

TEST(AudioFileInput, StereoChannelsAreMixedToTheirMean) {
  ScratchDirectory dir;
  std::vector<int16_t> stereo;
  std::vector<int16_t> expected;
  for (int i = 0; i < 2048; ++i) {
    const auto left = static_cast<int16_t>(i * 13 - 12000);
    const auto right = static_cast<int16_t>(9000 - i * 5);
    stereo.push_back(left);
    stereo.push_back(right);
    // Mean of the two, rounded to nearest with ties to even.
    expected.push_back(static_cast<int16_t>(std::nearbyint((left + right) / 2.0)));
  }
  WriteWav16(dir.File("stereo.wav"), kProgramRateHz, 2, stereo);
  auto input = OpenOrFail(dir.File("stereo.wav"));
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->file_channels(), 2);
  const std::vector<int16_t> captured = CaptureFile(*input, 8);
  for (std::size_t i = 0; i < captured.size(); ++i) ASSERT_EQ(captured[i], expected[i]) << i;
}

TEST(AudioFileInput, ToneBelowTheCardsNyquistArrivesAtTheSameLevel) {
  ScratchDirectory dir;
  constexpr double kAmplitude = 0.5;
  WriteWav16(dir.File("tone1k.wav"), 44100, 2, Tone16(44100, 2, 1000, kAmplitude, 4.0));
  auto input = OpenOrFail(dir.File("tone1k.wav"));
  ASSERT_NE(input, nullptr);
  const std::vector<int16_t> captured = CaptureFile(*input, 72);  // three seconds
  // Skip the converter's start-up; measure over two seconds.
  const std::span<const int16_t> steady(captured.data() + 2048, 2 * kProgramRateHz);
  const double level_db =
      20 * std::log10(ToneAmplitude(steady, kProgramRateHz, 1000) / (kAmplitude * 32767));
  EXPECT_NEAR(level_db, 0.0, 0.1);
  // And it is a 1 kHz tone: almost nothing is left beside it.
  const double tone_rms = ToneAmplitude(steady, kProgramRateHz, 1000) / std::sqrt(2.0);
  EXPECT_NEAR(Rms(steady), tone_rms, tone_rms * 0.001);
}

TEST(AudioFileInput, ToneAboveTheCardsNyquistIsAtLeastSixtyDecibelsDown) {
  ScratchDirectory dir;
  constexpr double kAmplitude = 0.5;
  const std::vector<int16_t> tone = Tone16(44100, 2, 5000, kAmplitude, 3.0);
  WriteWav16(dir.File("tone5k.wav"), 44100, 2, tone);
  auto input = OpenOrFail(dir.File("tone5k.wav"));
  ASSERT_NE(input, nullptr);
  const std::vector<int16_t> captured = CaptureFile(*input, 48);
  const std::span<const int16_t> steady(captured.data() + 2048, kProgramRateHz);
  const double in_rms = kAmplitude * 32767 / std::sqrt(2.0);
  EXPECT_LE(20 * std::log10(std::max(Rms(steady), 1e-9) / in_rms), -60.0);
}

TEST(AudioFileInput, EndOfTheFileAsksTheMachineToQuit) {
  ScratchDirectory dir;
  WriteWav16(dir.File("short.wav"), 22050, 1, Tone16(22050, 1, 440, 0.3, 0.5));
  auto input = OpenOrFail(dir.File("short.wav"));
  ASSERT_NE(input, nullptr);
  int quit_requests = 0;
  const std::vector<int16_t> captured = CaptureFile(*input, 24, &quit_requests);  // 1 s
  EXPECT_TRUE(input->Finished());
  EXPECT_EQ(quit_requests, 1);
  // Half a second of tone, then the silence the card pads with.
  EXPECT_GT(Rms(std::span<const int16_t>(captured.data(), 2048)), 5000);
  EXPECT_EQ(Rms(std::span<const int16_t>(captured.data() + 4096, 2048)), 0);
}

TEST(AudioFileInput, ARateBelowAThousandHertzIsRefusedAndOneAboveHoldsLittle) {
  // A header that says 1 Hz (what a damaged file may say) would make each frame 6144 card
  // samples; such a file is no audio and is refused with its rate named.
  ScratchDirectory dir;
  const std::vector<int16_t> frames(5000, 8000);
  WriteWav16(dir.File("slow.wav"), 1, 1, frames);
  std::string error;
  EXPECT_EQ(AudioFileInput::Open(dir.File("slow.wav"), &error), nullptr);
  EXPECT_NE(error.find("1 Hz"), std::string::npos) << error;
  WriteWav16(dir.File("slowest.wav"), AudioFileInput::kMinFileRateHz - 1, 1, frames);
  EXPECT_EQ(AudioFileInput::Open(dir.File("slowest.wav"), &error), nullptr);

  // The lowest rate taken: six card samples a frame, a few tens of thousands held at most.
  WriteWav16(dir.File("low.wav"), AudioFileInput::kMinFileRateHz, 1, frames);
  auto input = OpenOrFail(dir.File("low.wav"));
  ASSERT_NE(input, nullptr);
  input->Start(kProgramRateHz);
  std::vector<int16_t> block(256);
  std::size_t most_buffered = 0;
  std::size_t total = 0;
  while (const std::size_t got = input->Read(block)) {
    total += got;
    most_buffered = std::max(most_buffered, input->buffered_samples());
  }
  EXPECT_NEAR(5000.0 * kProgramRateHz / AudioFileInput::kMinFileRateHz, total, 300);
  EXPECT_LE(most_buffered, 4096u * 7);
}

TEST(AudioFileInput, UnreadableFileIsRefusedWithAReason) {
  ScratchDirectory dir;
  std::string error;
  EXPECT_EQ(AudioFileInput::Open(dir.File("missing.wav"), &error), nullptr);
  EXPECT_NE(error.find("missing.wav"), std::string::npos);
  WriteRaw16(dir.File("noise.wav"), Ramp16(100));  // no header: not an audio file
  error.clear();
  EXPECT_EQ(AudioFileInput::Open(dir.File("noise.wav"), &error), nullptr);
  EXPECT_FALSE(error.empty());
}

// A recording in a given container, written by libsndfile.
void WriteFormat(const std::string& path, int format, const std::vector<int16_t>& samples) {
  SF_INFO info{};
  info.samplerate = kProgramRateHz;
  info.channels = 1;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
}

// Every sample an input gives, read as the card reads it.
std::vector<int16_t> ReadAll(AudioFileInput& input) {
  input.Start(kProgramRateHz);
  std::vector<int16_t> all;
  std::vector<int16_t> chunk(700);
  while (!input.Finished()) {
    const std::size_t got = input.Read(chunk);
    all.insert(all.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
  }
  return all;
}

// A recording given through a FIFO, as from a pipe: formats that decode from a stream give
// exactly what the file gives; the others are refused with a reason that says so, never
// opened to give a few samples or none.
TEST(AudioFileInput, APipeGivesWhatTheFileGivesOrIsRefusedClearly) {
  struct Case {
    const char* name;
    int format;
    bool streams;
  };
  const Case cases[] = {
      {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
      {"a.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, true},
      {"a.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, true},
      {"a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false},
      {"a.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, false},
  };
  // Small enough for the pipe's buffer: the producer never waits for a reader that gave up.
  const std::vector<int16_t> ramp = Ramp16(20'000, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteFormat(dir.File(c.name), c.format, ramp);
    auto from_file = OpenOrFail(dir.File(c.name));
    ASSERT_NE(from_file, nullptr);
    const std::vector<int16_t> expected = ReadAll(*from_file);
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread producer([&] {
      std::ifstream in(dir.File(c.name), std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), {}};
      std::ofstream out(fifo, std::ios::binary);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    });
    std::string error;
    auto from_pipe = AudioFileInput::Open(fifo, &error);
    if (c.streams) {
      ASSERT_NE(from_pipe, nullptr) << error;
      EXPECT_EQ(ReadAll(*from_pipe), expected);
    } else {
      EXPECT_EQ(from_pipe, nullptr);
      EXPECT_NE(error.find("from a pipe only WAV"), std::string::npos) << error;
    }
    from_pipe.reset();
    producer.join();
  }
}

// How a file was read before the input took 16-bit samples directly, kept as the reference:
// 4096 frames of doubles at a time, the mean of the channels, the resampler, and one
// ToPcm16 per sample.
std::vector<int16_t> ReadThroughDoubles(const std::string& path, int card_rate_hz) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
  if (file == nullptr) return {};
  constexpr sf_count_t kFrames = 4096;
  host::Resampler resampler(info.samplerate, card_rate_hz);
  std::vector<double> interleaved(static_cast<std::size_t>(kFrames * info.channels));
  std::vector<double> mono(kFrames);
  std::vector<double> resampled;
  sf_count_t done = 0;
  while (true) {
    sf_count_t want = kFrames;
    if (info.frames > 0 && info.frames < SF_COUNT_MAX)
      want = std::min<sf_count_t>(want, info.frames - done);
    const sf_count_t got = want > 0 ? sf_readf_double(file, interleaved.data(), want) : 0;
    if (got > 0) {
      done += got;
      for (sf_count_t f = 0; f < got; ++f) {
        double sum = 0;
        for (int c = 0; c < info.channels; ++c) sum += interleaved[f * info.channels + c];
        mono[f] = sum / info.channels;
      }
      resampler.Process(std::span<const double>(mono.data(), static_cast<std::size_t>(got)),
                        resampled);
    }
    if (got < want || want < kFrames) {
      resampler.Flush(resampled);
      break;
    }
  }
  sf_close(file);
  std::vector<int16_t> samples;
  for (double x : resampled) samples.push_back(host::ToPcm16(x));
  return samples;
}

// Every sample the input gives, in reads of changing sizes as the card's are.
std::vector<int16_t> ReadInVaryingReads(AudioFileInput& input, int card_rate_hz) {
  input.Start(card_rate_hz);
  std::vector<int16_t> all;
  std::vector<int16_t> chunk(5000);
  const std::size_t sizes[] = {1, 700, 33, 4096, 5000, 256, 2};
  for (std::size_t turn = 0; !input.Finished(); ++turn) {
    const std::span<int16_t> read(chunk.data(), sizes[turn % std::size(sizes)]);
    const std::size_t got = input.Read(read);
    all.insert(all.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
  }
  return all;
}

// Integer samples as libsndfile's 32-bit words: every 16-bit value, words half-way between
// two 16-bit values and either side of them (rounded to even by the double read), the
// extremes, and random words.
std::vector<int32_t> IntegerTestWords(int channels) {
  std::vector<int32_t> words;
  for (int v = -32768; v <= 32767; ++v) words.push_back(static_cast<int32_t>(v * 65536));
  std::mt19937 random(6144);
  std::uniform_int_distribution<int> high(-32768, 32767);
  for (int i = 0; i < 3000; ++i) {
    const int32_t base = high(random) * 65536;
    for (int32_t low : {0x8000, 0x7F00, 0x8100, 0xFFFF}) words.push_back(base + low);
    words.push_back(static_cast<int32_t>(random()));
  }
  for (int32_t w : {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                    std::numeric_limits<int32_t>::max() - 0x7FFF, -0x8000, 0x7FFF, 0, -1}) {
    words.push_back(w);
  }
  words.resize(words.size() / channels * channels);
  return words;
}

// Float samples: ties, the bounds and beyond, signed zeros, infinities, NaN and noise.
std::vector<double> FloatTestSamples(int channels) {
  std::vector<double> samples;
  const double inf = std::numeric_limits<double>::infinity();
  for (double x : {0.0, -0.0, 1.0, -1.0, 1.5, -1.5, 1e30, -1e30, inf, -inf,
                   std::numeric_limits<double>::quiet_NaN(), 32767.5 / 32768, -32768.5 / 32768,
                   32766.5 / 32768, -32767.5 / 32768, 0.5 / 32768, -0.5 / 32768, 1.5 / 32768}) {
    samples.push_back(x);
  }
  std::mt19937 random(44100);
  std::uniform_real_distribution<double> level(-1.05, 1.05);
  std::uniform_int_distribution<int> tie(-32769, 32768);
  for (int i = 0; i < 20'000; ++i) {
    samples.push_back(level(random));
    samples.push_back((tie(random) + 0.5) / 32768);
  }
  samples.resize(samples.size() / channels * channels);
  return samples;
}

bool IsFloatSubtype(int format) {
  const int subtype = format & SF_FORMAT_SUBMASK;
  return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

// A file of the test samples in `format`; false when libsndfile does not write it so.
bool WriteTestFile(const std::string& path, int format, int rate_hz, int channels) {
  SF_INFO info{};
  info.samplerate = rate_hz;
  info.channels = channels;
  info.format = format;
  if (!sf_format_check(&info)) return false;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  if (IsFloatSubtype(format)) {
    const std::vector<double> samples = FloatTestSamples(channels);
    sf_write_double(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  } else {
    const std::vector<int32_t> words = IntegerTestWords(channels);
    sf_write_int(file, words.data(), static_cast<sf_count_t>(words.size()));
  }
  return sf_close(file) == 0;
}

std::string FormatLabel(int format) {
  SF_FORMAT_INFO major{};
  major.format = format & SF_FORMAT_TYPEMASK;
  sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof(major));
  SF_FORMAT_INFO subtype{};
  subtype.format = format & SF_FORMAT_SUBMASK;
  sf_command(nullptr, SFC_GET_FORMAT_INFO, &subtype, sizeof(subtype));
  return std::string(major.name ? major.name : "?") + " / " + (subtype.name ? subtype.name : "?");
}

// Whatever the format, the input gives sample for sample what the double read gives. Mono
// files at the card's rate in 16-bit or 8-bit PCM (of the common containers) are taken as
// 16-bit samples directly; every other format, channel count or rate keeps the conversion.
TEST(AudioFileInput, EveryFormatGivesWhatTheDoubleReadGives) {
  ScratchDirectory dir;
  int majors = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &majors, sizeof(majors));
  int subtypes = 0;
  sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &subtypes, sizeof(subtypes));
  int compared = 0;
  int direct = 0;
  for (int m = 0; m < majors; ++m) {
    SF_FORMAT_INFO major{};
    major.format = m;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &major, sizeof(major));
    // MPEG cannot be written at the card's rate, and libsndfile leaks the encoder it
    // refuses; the program reads MPEG through the double read only.
    if (major.format == SF_FORMAT_MPEG) continue;
    for (int t = 0; t < subtypes; ++t) {
      SF_FORMAT_INFO subtype{};
      subtype.format = t;
      sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &subtype, sizeof(subtype));
      const int format = major.format | subtype.format;
      const int s = format & SF_FORMAT_SUBMASK;
      const bool short_format =
          s == SF_FORMAT_PCM_16 || s == SF_FORMAT_PCM_S8 || s == SF_FORMAT_PCM_U8;
      // Mono at the card's rate; for 8 and 16 bits also mixed and resampled from shorts.
      struct Layout {
        int rate_hz;
        int channels;
      };
      const Layout layouts[] = {{kProgramRateHz, 1}, {8000, 2}, {kProgramRateHz, 3}};
      for (const Layout& layout : short_format ? std::span(layouts) : std::span(layouts, 1)) {
        std::string name = std::to_string(m * 1000 + t);
        name.append("_").append(std::to_string(layout.channels));
        name.append(".").append(major.extension);
        const std::string path = dir.File(name);
        if (!WriteTestFile(path, format, layout.rate_hz, layout.channels)) continue;
        std::string error;
        auto input = AudioFileInput::Open(path, &error);
        if (input == nullptr) continue;  // a headerless format: no input of the program
        SCOPED_TRACE(FormatLabel(format) + ", " + std::to_string(layout.channels) + " channels");
        const std::vector<int16_t> got = ReadInVaryingReads(*input, kProgramRateHz);
        const std::vector<int16_t> expected = ReadThroughDoubles(path, kProgramRateHz);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << i;
        if (!short_format || layout.channels > 1) {
          EXPECT_FALSE(input->reads_samples_directly());
        }
        ++compared;
        if (input->reads_samples_directly()) ++direct;
      }
    }
  }
  // The formats the program is used with at the least: WAV, AIFF, AU, FLAC in 8, 16, 24
  // and 32 bits and float.
  EXPECT_GE(compared, 40);
  EXPECT_GE(direct, 10);
}

// Several channels, another rate, or both: the conversion as before, sample for sample.
TEST(AudioFileInput, MixedAndResampledFilesGiveWhatTheDoubleReadGives) {
  struct Case {
    const char* name;
    int format;
    int rate_hz;
    int channels;
    int card_rate_hz;
  };
  const Case cases[] = {
      {"stereo16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, kProgramRateHz, 2, kProgramRateHz},
      {"three24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, kProgramRateHz, 3, kProgramRateHz},
      {"stereo8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, kProgramRateHz, 2, kProgramRateHz},
      {"float4.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, kProgramRateHz, 4, kProgramRateHz},
      {"mono16at8k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, kProgramRateHz},
      {"stereo16at44k.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, kProgramRateHz},
      {"float48k.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, kProgramRateHz},
      {"mono16.wav to 8k", SF_FORMAT_WAV | SF_FORMAT_PCM_16, kProgramRateHz, 1, 8000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    const std::string path = dir.File("file");
    ASSERT_TRUE(WriteTestFile(path, c.format, c.rate_hz, c.channels));
    auto input = OpenOrFail(path);
    ASSERT_NE(input, nullptr);
    const std::vector<int16_t> got = ReadInVaryingReads(*input, c.card_rate_hz);
    EXPECT_FALSE(input->reads_samples_directly());
    const std::vector<int16_t> expected = ReadThroughDoubles(path, c.card_rate_hz);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << i;
  }
}

}  // namespace
}  // namespace sonotrace::test_support
