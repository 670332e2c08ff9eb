// A chunk's mix (factors decoded per stream, the fast loops) against the literal mix: every
// source's sample times its own factor, summed per sample, rounded once. On random mixer
// states and samples, on every level and gain step of a single source over every sample
// value, and on chunks of every length the vector loops split into.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/devices/sb16/chunk_mix.h"
#include "platform/devices/sb16/gain_curve.h"
#include "platform/devices/sb16/mixer.h"

namespace sonotrace::platform {
namespace {

using SourceStreams = std::array<int, kSb16SourceCount>;
using StreamFlags = std::array<bool, kSb16SourceCount>;

struct Mixed {
  std::vector<int16_t> capture;
  std::vector<int16_t> monitor;
  std::vector<int64_t> monitor_q24;
};

// The literal mix, sample by sample over the three sources.
Mixed LiteralMix(const Sb16MixFactors& factors, const SourceStreams& source_stream,
                 const StreamFlags& started, const std::vector<const int16_t*>& samples,
                 int count) {
  Mixed mixed;
  for (int k = 0; k < count; ++k) {
    int64_t capture = 0;
    int64_t monitor = 0;
    for (int source = 0; source < kSb16SourceCount; ++source) {
      const int stream = source_stream[source];
      if (stream < 0 || !started[stream]) continue;
      const int64_t sample = samples[stream][k];
      capture += sample * factors.capture_q24[source];
      monitor += sample * factors.monitor_q24[source];
    }
    mixed.capture.push_back(ApplyGainQ24(capture));
    mixed.monitor.push_back(ApplyGainQ24(monitor));
    mixed.monitor_q24.push_back(monitor);
  }
  return mixed;
}

// The card's way: factors per stream, terms, the fast loops.
Mixed ChunkMix(const Sb16MixFactors& factors, const SourceStreams& source_stream,
               const StreamFlags& started, const std::vector<const int16_t*>& samples, int count) {
  const Sb16StreamFactors per_stream =
      FactorsPerStream(factors, source_stream, started, true, true);
  Sb16MixTerms capture_terms;
  Sb16MixTerms monitor_terms;
  for (std::size_t s = 0; s < samples.size(); ++s) {
    capture_terms.Add(samples[s], per_stream.capture_q24[s]);
    monitor_terms.Add(samples[s], per_stream.monitor_q24[s]);
  }
  const auto n = static_cast<std::size_t>(count);
  Mixed mixed{std::vector<int16_t>(n, 0x5A5A), std::vector<int16_t>(n, 0x5A5A),
              std::vector<int64_t>(n, 12345)};
  MixToPcm16(capture_terms.terms(), mixed.capture);
  MixToPcm16(monitor_terms.terms(), mixed.monitor);
  MixToQ24(monitor_terms.terms(), mixed.monitor_q24);
  return mixed;
}

void ExpectSameMix(const Sb16MixFactors& factors, const SourceStreams& source_stream,
                   const StreamFlags& started, const std::vector<const int16_t*>& samples,
                   int count) {
  const Mixed literal = LiteralMix(factors, source_stream, started, samples, count);
  const Mixed fast = ChunkMix(factors, source_stream, started, samples, count);
  for (int k = 0; k < count; ++k) {
    ASSERT_EQ(fast.capture[k], literal.capture[k]) << "capture sample " << k;
    ASSERT_EQ(fast.monitor[k], literal.monitor[k]) << "monitor sample " << k;
    ASSERT_EQ(fast.monitor_q24[k], literal.monitor_q24[k]) << "monitor sum " << k;
  }
}

// Samples with the edges overrepresented: full scale, zero, one either side of them.
int16_t RandomSample(std::mt19937& random) {
  constexpr std::array<int16_t, 8> kEdges = {-32768, -32767, -1, 0, 1, 32766, 32767, -16384};
  if (random() % 4 == 0) return kEdges[random() % kEdges.size()];
  return static_cast<int16_t>(random());
}

TEST(Sb16ChunkMix, EqualsTheLiteralMixOnRandomMixerStates) {
  // How the sources map to input streams: the program's one signal on every source, each
  // its own, two sharing one, a source without input, a single input.
  const SourceStreams kMaps[] = {
      {0, 0, 0}, {0, 1, 2}, {0, 1, 0}, {0, -1, 1}, {-1, -1, 0}, {0, 0, -1},
  };
  std::mt19937 random(20261224);
  for (int trial = 0; trial < 3000; ++trial) {
    Sb16Mixer mixer;
    // Random registers, then (often) the program's set-up or a single selected source, so
    // that unity, plain factors and sums of several sources all come up.
    for (uint8_t reg = kMixerMasterLeft; reg <= kMixerOutputGainRight; ++reg) {
      mixer.Write(reg, static_cast<uint8_t>(random()));
    }
    const int shape = trial % 4;
    if (shape != 0) {
      constexpr uint8_t kSourceSwitches[] = {0x18, 0x06, 0x01, 0x10, 0x08, 0x04};
      const uint8_t bits = kSourceSwitches[random() % 6];
      mixer.Write(kMixerInputLeft, bits);
      mixer.Write(kMixerInputRight, random() % 2 ? bits : 0);
    }
    if (shape == 1) {
      for (uint8_t reg = kMixerCdLeft; reg <= kMixerMic; ++reg) mixer.Write(reg, 0xB0);
      mixer.Write(kMixerInputGainLeft, 0xC0);
      mixer.Write(kMixerInputGainRight, 0xC0);
    }
    const SourceStreams& map = kMaps[random() % std::size(kMaps)];
    const StreamFlags started = {random() % 5 != 0, random() % 5 != 0, random() % 5 != 0};
    const int count = 1 + static_cast<int>(random() % 256);
    std::vector<std::vector<int16_t>> streams(kSb16SourceCount);
    std::vector<const int16_t*> samples;
    for (auto& stream : streams) {
      // Samples from an odd offset too: kept samples start anywhere.
      const int offset = static_cast<int>(random() % 3);
      for (int k = 0; k < offset + count; ++k) stream.push_back(RandomSample(random));
      samples.push_back(stream.data() + offset);
    }
    SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << count << " samples");
    ExpectSameMix(mixer.factors(), map, started, samples, count);
    if (HasFatalFailure()) return;
  }
}

TEST(Sb16ChunkMix, EverySingleSourceLevelAndGainOverEverySampleValue) {
  std::vector<int16_t> every;
  for (int v = INT16_MIN; v <= INT16_MAX; ++v) every.push_back(static_cast<int16_t>(v));
  struct Case {
    const char* name;
    uint8_t left_switches, right_switches;
    uint8_t volume_register;
  };
  const Case cases[] = {
      {"line on both sides", 0x18, 0x18, kMixerLineLeft},
      {"line left only", 0x10, 0x00, kMixerLineLeft},
      {"microphone", 0x01, 0x01, kMixerMic},
  };
  for (const Case& c : cases) {
    for (int level = 0; level < 32; ++level) {
      for (int gain = 0; gain < 4; ++gain) {
        SCOPED_TRACE(testing::Message() << c.name << ", level " << level << ", gain " << gain);
        Sb16Mixer mixer;
        mixer.Write(kMixerInputLeft, c.left_switches);
        mixer.Write(kMixerInputRight, c.right_switches);
        mixer.Write(kMixerOutputSwitches, 0);
        mixer.Write(c.volume_register, static_cast<uint8_t>(level << 3));
        mixer.Write(static_cast<uint8_t>(c.volume_register + 1), static_cast<uint8_t>(level << 3));
        mixer.Write(kMixerInputGainLeft, static_cast<uint8_t>(gain << 6));
        mixer.Write(kMixerInputGainRight, static_cast<uint8_t>(gain << 6));
        ExpectSameMix(mixer.factors(), {0, 0, 0}, {true, false, false}, {every.data()},
                      static_cast<int>(every.size()));
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(Sb16ChunkMix, NoTermIsSilenceAndUnityIsTheSamplesThemselves) {
  const std::vector<int16_t> samples = {-32768, -1, 0, 1, 32767, 1234};
  std::vector<int16_t> out(samples.size(), 77);
  MixToPcm16({}, out);
  EXPECT_EQ(out, std::vector<int16_t>(samples.size(), 0));
  Sb16MixTerms terms;
  terms.Add(samples.data(), 0);  // a factor of 0 is no term
  EXPECT_TRUE(terms.terms().empty());
  terms.Add(samples.data(), kUnityGainQ24);
  MixToPcm16(terms.terms(), out);
  EXPECT_EQ(out, samples);
}

}  // namespace
}  // namespace sonotrace::platform
