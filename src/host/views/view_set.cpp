/*
 * Scores the running input against each Slot's pattern under further conditionings and speeds,
 * beside the program's own comparison. ComparisonStarts builds the images and channels and resets
 * the carried state; each ComparisonStep then catches up with the input block by block and turns
 * the counts of the newest block into Likeness values. A View's images, stats and channel numbers
 * run in parallel by index, so they must grow together. Events reach the next observer whether or
 * not a comparison is running here.
 */
#include "host/views/view_set.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <optional>
#include <string>

#include "engine/comparison_step.h"
#include "engine/likeness.h"
#include "engine/noise.h"
#include "host/outputs/block_position.h"
#include "host/views/pattern_samples.h"
#include "host/views/sound_mask.h"
#include "host/views/speed_samples.h"

namespace sonotrace::host::views {
namespace {

// %g drops trailing zeros, so speed 1 ends the name in @1 and 0.95 in @0.95.
std::string ColumnName(uint8_t slot, EventView view, double speed) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", speed);
  return "slot" + std::to_string(slot) + ":" + std::string(EventViewName(view)) + "@" + text;
}

uint32_t CountOnes(std::span<const uint8_t> bytes) {
  uint32_t ones = 0;
  for (uint8_t byte : bytes) ones += static_cast<uint32_t>(std::popcount(byte));
  return ones;
}

}  // namespace

// With 9216 mask bits, half of the 18432, a sum of 1000 becomes 2000. The product is taken in 64
// bits because a 32-bit sum times 18432 can overflow 32 bits.
SlotStats ScaleMaskedStats(const SlotStats& stats, uint32_t mask_bits) {
  if (mask_bits == 0) return {};
  auto scale = [mask_bits](uint64_t value) {
    return value * static_cast<uint64_t>(kImageBits) / mask_bits;
  };
  return {.sum = static_cast<uint32_t>(scale(stats.sum)),
          .maximum = static_cast<uint16_t>(scale(stats.maximum)),
          .minimum = static_cast<uint16_t>(scale(stats.minimum))};
}

// Keeps a reference to the history, which must outlive this object; an empty samples_read counts
// as 0 samples read.
ViewSet::ViewSet(ViewSetConfig config, const SampleHistory& history,
                 std::function<int64_t()> samples_read, ProgramObserver* next)
    : config_(std::move(config)),
      history_(history),
      samples_read_(std::move(samples_read)),
      next_(next) {}

void ViewSet::Build(const Settings& settings, uint8_t slots, CountKind kind) {
  kind_ = kind;
  views_.clear();
  channels_.clear();
  std::vector<ConsistencyPattern> consistency_patterns;
  consistency_.clear();
  consistency_position_ = -1;
  // The specified view counts only at the other speeds: at 1 it is the program's own.
  auto add_view = [this](EventView name) {
    View& view = views_.emplace_back();
    view.name = name;
    view.conditioning =
        name == EventView::kSigned ? Conditioning::kSigned : Conditioning::kSpecified;
  };
  if (!config_.speeds.empty()) add_view(EventView::kSpecified);
  for (EventView view : config_.extra_views) add_view(view);
  // Speed 1 comes first, so s == 0 below means the unchanged pattern.
  std::vector<double> speeds{1.0};
  speeds.insert(speeds.end(), config_.speeds.begin(), config_.speeds.end());

  for (uint8_t slot = 0; slot < slots; ++slot) {
    // A pattern the views cannot read gets silent images: its channels stay at 0.
    const PatternSamples samples =
        LoadPatternSamples(config_.directory, settings.compare_numbers[slot])
            .value_or(PatternSamples{});
    if (config_.consistency) consistency_patterns.push_back(MakeConsistencyPattern(samples));
    std::vector<PatternSamples> played;
    played.reserve(speeds.size());
    // Resampled once per Slot and shared by all views.
    for (double speed : speeds) played.push_back(SpeedSamples(samples, speed));
    for (View& view : views_) {
      for (std::size_t s = 0; s < speeds.size(); ++s) {
        if (view.name == EventView::kSpecified && s == 0) continue;
        // The channel number is taken before the push, so it is the index of the entry added next.
        view.channel.push_back(channels_.size());
        channels_.push_back({.slot = slot,
                             .view = view.name,
                             .speed = speeds[s],
                             .column = ColumnName(slot, view.name, speeds[s])});
        const std::size_t at = view.images.size();
        // Growing the vector can move its bytes, so the span is made only afterwards.
        view.images.resize(at + kImageBytes);
        MakeViewImage(view.conditioning, played[s],
                      std::span<uint8_t, kImageBytes>(view.images.data() + at, kImageBytes));
        if (view.name == EventView::kMasked) {
          view.masks.resize(at + kImageBytes);
          const std::span<uint8_t, kImageBytes> mask(view.masks.data() + at, kImageBytes);
          MakeSoundMask(played[s], mask);
          // Counted once here, since ScaleMaskedStats needs it whenever new blocks are scored.
          view.mask_bits.push_back(CountOnes(mask));
        }
      }
    }
  }
  consistency_meter_ = ConsistencyMeter(std::move(consistency_patterns));
  // The loops above list the channels by Slot, then view, then speed.
  for (View& view : views_) view.stats.resize(view.channel.size());
  uses_specified_ = std::ranges::any_of(
      views_, [](const View& view) { return view.conditioning == Conditioning::kSpecified; });
  uses_signed_ = std::ranges::any_of(
      views_, [](const View& view) { return view.conditioning == Conditioning::kSigned; });
  likeness_.assign(channels_.size(), 0);
}

void ViewSet::ComparisonStarts() {
  // Without a watched program the set stays idle, and the channels of an earlier comparison are
  // left standing.
  running_ = program_ != nullptr;
  if (running_) {
    const Settings& settings = program_->settings;
    const StepVariant variant = program_->comparison.step_variant;
    Build(settings, ScoredSlotsOf(variant, settings.compare_count),
          KernelPatternsOf(variant) == 1 ? CountKind::kAgreements : CountKind::kDifferences);
    // Each window starts near chance, as the program's does, and the input's conditioning
    // starts afresh.
    TimingState noise;
    for (View& view : views_) {
      // Only the part behind the head needs noise: TakeBlock overwrites the head before each
      // count.
      FillWithNoise(noise, std::span(view.sign_window).subspan(kHeadBytes), kWindowBytes / 2);
    }
    specified_ = ViewConditioner(Conditioning::kSpecified);
    signed_ = ViewConditioner(Conditioning::kSigned);
    // Input from before the start is never taken; the first step begins with the block after this
    // position.
    taken_through_ = BlockEndPosition(samples_read_ ? samples_read_() : 0);
  }
  if (next_ != nullptr) next_->ComparisonStarts();
}

void ViewSet::TakeBlock(int64_t end_position, bool count) {
  // end_position is the block's last sample, so the block ending at 511 starts at 256.
  std::array<int16_t, kBlockSamples> samples{};
  // A block the history no longer holds (or never had) is taken as silence.
  history_.Read(end_position - (kBlockSamples - 1), samples);
  std::array<uint8_t, kHeadBytes> specified_head{};
  std::array<uint8_t, kHeadBytes> signed_head{};
  if (uses_specified_) specified_.Block(samples, specified_head);
  if (uses_signed_) signed_.Block(samples, signed_head);
  for (View& view : views_) {
    std::ranges::copy(view.conditioning == Conditioning::kSigned ? signed_head : specified_head,
                      view.sign_window.begin());
    // A block that is not the step's own is only moved in (an empty set counts nothing).
    const ImageSet set = count ? ImageSet{view.images, view.masks} : ImageSet{};
    CountImageSet(view.sign_window, set, kind_, view.stats);
  }
}

void ViewSet::ComparisonStep(std::span<const uint8_t> likeness) {
  if (running_) {
    const int64_t position = BlockEndPosition(samples_read_ ? samples_read_() : 0);
    // The blocks the card has taken since the last step; a step with none keeps the last
    // Likeness. Blocks older than a window before this one could not change a count.
    int64_t blocks = (position - taken_through_) / kBlockSamples;
    if (blocks > 0) {
      // That is 18432 / 256 + 1 = 73 blocks. With 100 waiting, the first 27 are skipped and 73
      // taken.
      constexpr int64_t kWindowBlocks = kImageBits / kBlockSamples + 1;
      if (blocks > kWindowBlocks) {
        taken_through_ += (blocks - kWindowBlocks) * kBlockSamples;
        blocks = kWindowBlocks;
      }
      for (int64_t block = 1; block <= blocks; ++block) {
        // With taken_through_ at 511 and the position at 1023, the blocks ending at 767 and 1023
        // are taken in turn and only the second is counted. The order matters, as window and
        // conditioner both carry on from the block before.
        TakeBlock(taken_through_ + block * kBlockSamples, block == blocks);
      }
      taken_through_ += blocks * kBlockSamples;
      for (const View& view : views_) {
        for (std::size_t i = 0; i < view.channel.size(); ++i) {
          const SlotStats stats = view.name == EventView::kMasked
                                      ? ScaleMaskedStats(view.stats[i], view.mask_bits[i])
                                      : view.stats[i];
          likeness_[view.channel[i]] = ComputeLikeness(stats);
        }
      }
    }
  }
  if (next_ != nullptr) next_->ComparisonStep(likeness);
}

std::span<const int> ViewSet::ConsistencyAt(int64_t position) {
  if (!running_ || consistency_meter_.patterns() == 0) return {};
  // Build sets the kept position to -1, so values from an earlier comparison's patterns are not
  // returned for the same position.
  if (position == consistency_position_) return consistency_;
  std::vector<int16_t> samples(kConsistencyInputSamples, 0);
  // Samples before the input's first are silence; the rest the history still holds.
  const int64_t first = position - (kConsistencyInputSamples - 1);
  const int64_t held_from = std::max<int64_t>(first, 0);
  // A position before the input's start reads nothing and measures pure silence. At position 9,
  // samples 0 to 9 fill the last 10 places.
  if (position >= held_from) {
    history_.Read(held_from,
                  std::span(samples).subspan(static_cast<std::size_t>(held_from - first)));
  }
  consistency_.assign(consistency_meter_.patterns(), 0);
  consistency_meter_.Measure(position, std::span<const int16_t, kConsistencyInputSamples>(samples),
                             consistency_);
  consistency_position_ = position;
  // The span points into consistency_, so it holds only until another position is measured or a
  // comparison starts.
  return consistency_;
}

// This event and those below change nothing in the views and are only passed on.
void ViewSet::Coincidence(uint8_t slot, uint8_t pattern, uint8_t likeness) {
  if (next_ != nullptr) next_->Coincidence(slot, pattern, likeness);
}
void ViewSet::RecordingStarts() {
  if (next_ != nullptr) next_->RecordingStarts();
}
void ViewSet::VoiceTestStarts() {
  if (next_ != nullptr) next_->VoiceTestStarts();
}
void ViewSet::MainScreenShown() {
  if (next_ != nullptr) next_->MainScreenShown();
}
void ViewSet::WaitsForKey() {
  if (next_ != nullptr) next_->WaitsForKey();
}
// running_ stays as it is, so the last Likeness values and ConsistencyAt remain available after
// this call.
void ViewSet::Stopped(StopKind kind, std::string_view message) {
  if (next_ != nullptr) next_->Stopped(kind, message);
}

}  // namespace sonotrace::host::views
