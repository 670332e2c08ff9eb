// The extra event views' Likeness, beside the Slots' own: a channel is one Slot seen in one
// view at one speed. The views compute their channels at each comparison step before the
// reports hear of the step; the events and --likeness read them from here.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace sonotrace::host {

// Views in their fixed order (a tie between views goes to the earlier one).
enum class EventView : uint8_t { kSpecified, kMasked, kSigned };

inline constexpr std::string_view EventViewName(EventView view) {
  switch (view) {
    case EventView::kSpecified:
      return "specified";
    case EventView::kMasked:
      return "masked";
    case EventView::kSigned:
      return "signed";
  }
  return "specified";
}

struct ViewChannel {
  uint8_t slot = 0;  // 0-based, as the --likeness columns slot0, slot1, ...
  EventView view = EventView::kSpecified;
  double speed = 1.0;
  std::string column;  // its --likeness column: slot<k>:<view>@<speed, %g>
};

class ViewLikenessSource {
 public:
  virtual ~ViewLikenessSource() = default;
  // The channels of the running comparison, in the order of the extra --likeness columns:
  // by Slot, then view (specified, masked, signed), then speed (1 first, then the listed
  // ones in their order), without the specified view at speed 1 (the program's own).
  // Empty before a comparison starts; they change only when a comparison starts.
  virtual std::span<const ViewChannel> Channels() const = 0;
  // Each channel's Likeness (0..54) at the step the reports are hearing of, in that order.
  virtual std::span<const uint8_t> Likeness() const = 0;
};

}  // namespace sonotrace::host
