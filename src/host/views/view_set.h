// The extra event views of a running comparison. At its start each Slot's pattern is read
// from the program's directory and imaged in every view at every speed; at each comparison
// step every view takes the new input blocks (from the sample history, by position) into a
// SignWindow of its own, counts it against all of its images at once (CountImageSet), and
// each channel gets its Likeness. The program and its own Likeness are never touched; the
// call is then handed on to the next observer.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "engine/image_set_kernel.h"
#include "host/outputs/consistency_source.h"
#include "host/outputs/view_channels.h"
#include "host/views/consistency.h"
#include "host/views/sample_history.h"
#include "host/views/view_conditioning.h"
#include "program/program.h"
#include "program/program_observer.h"

namespace sonotrace::host::views {

struct ViewSetConfig {
  std::vector<EventView> extra_views;  // masked, signed, each at most once, in that order
  std::vector<double> speeds;          // the speeds besides 1, in their order
  std::filesystem::path directory;     // where the patterns are
  bool consistency = false;            // each Slot's consistency on request
};

// A masked image's counts scaled to the whole window: value * 18432 / mask_bits for the
// sum, the maximum and the minimum; unchanged for a full mask, zero for an empty one.
SlotStats ScaleMaskedStats(const SlotStats& stats, uint32_t mask_bits);

class ViewSet : public ProgramObserver, public ViewLikenessSource, public ConsistencySource {
 public:
  // `samples_read` gives how many samples the card has taken (the reports' positions);
  // `next` (may be null) gets every call after this one.
  ViewSet(ViewSetConfig config, const SampleHistory& history, std::function<int64_t()> samples_read,
          ProgramObserver* next);

  // The running program (its Settings and step variant), read when a comparison starts;
  // null when it has ended.
  void Watch(const Program* program) { program_ = program; }

  void ComparisonStarts() override;
  void ComparisonStep(std::span<const uint8_t> likeness) override;
  void Coincidence(uint8_t slot, uint8_t pattern, uint8_t likeness) override;
  void RecordingStarts() override;
  void VoiceTestStarts() override;
  void MainScreenShown() override;
  void WaitsForKey() override;
  void Stopped(StopKind kind, std::string_view message) override;

  std::span<const ViewChannel> Channels() const override { return channels_; }
  std::span<const uint8_t> Likeness() const override { return likeness_; }
  // Computed once per position for all Slots (the last position's values are kept).
  std::span<const int> ConsistencyAt(int64_t position) override;

 private:
  struct View {
    EventView name = EventView::kSpecified;
    Conditioning conditioning = Conditioning::kSpecified;
    std::array<uint8_t, kSignWindowBytes> sign_window{};
    std::vector<uint8_t> images;       // 2304 bytes each
    std::vector<uint8_t> masks;        // as long as images, or empty
    std::vector<uint32_t> mask_bits;   // per image, when masked
    std::vector<std::size_t> channel;  // per image: its channel
    std::vector<SlotStats> stats;
  };

  void Build(const Settings& settings, uint8_t slots, CountKind kind);
  void TakeBlock(int64_t end_position, bool count);

  ViewSetConfig config_;
  const SampleHistory& history_;
  std::function<int64_t()> samples_read_;
  ProgramObserver* next_;
  const Program* program_ = nullptr;
  std::vector<View> views_;
  // One conditioner per conditioning: the specified and masked views see the same bits.
  ViewConditioner specified_{Conditioning::kSpecified};
  ViewConditioner signed_{Conditioning::kSigned};
  // Which conditionings the views in use need, decided with them.
  bool uses_specified_ = false;
  bool uses_signed_ = false;
  std::vector<ViewChannel> channels_;
  std::vector<uint8_t> likeness_;
  ConsistencyMeter consistency_meter_;  // a pattern per Slot, at speed 1
  std::vector<int> consistency_;
  int64_t consistency_position_ = -1;  // what consistency_ holds; -1: nothing
  CountKind kind_ = CountKind::kDifferences;
  int64_t taken_through_ = -1;  // the end position of the last block taken
  bool running_ = false;
};

}  // namespace sonotrace::host::views
