/*
 * Decodes port and memory accesses for the adapter and passes them to the register blocks and
 * planes that hold its state. An accepted write that can alter the picture raises one shared
 * generation counter, which a renderer compares to see whether its last picture still holds.
 * Retrace status and blanking are instead worked out from the clock at the moment of asking, so
 * they change with no write at all.
 */
#include "platform/devices/vga/vga.h"

#include <string>
#include <utility>

#include "platform/devices/vga/frame_timing.h"

namespace sonotrace::platform {

namespace {

constexpr MachineTime kFramePeriod = kNanosPerSecond / VgaFrameTiming::kFrameRateHz;

// Gives two digits from the low 8 bits, so 0x1A becomes "0x1A"; higher bits would be dropped,
// which port offsets below 0x20 never reach.
std::string Hex(unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (int shift = 4; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
  return text;
}

}  // namespace

Vga::Vga(Clock clock, std::span<uint8_t> text_memory, DebugLog debug_log)
    : clock_(std::move(clock)), text_memory_(text_memory), debug_log_(std::move(debug_log)) {}

bool Vga::InVerticalRetrace() const { return VgaFrameTiming::InVerticalRetrace(Now()); }

MachineTime Vga::NextRetraceEdge() const { return VgaFrameTiming::NextRetraceEdge(Now()); }

// Becomes true through time alone, without raising the generation, so a caller watching for
// changes must compare this result as well.
bool Vga::DisplayBlanked() const {
  return !attribute_.palette_address_source() && Now() - blanked_since_ >= kFramePeriod;
}

void Vga::Log(std::string_view message) const {
  if (debug_log_) debug_log_(message);
}

uint8_t Vga::ReadPort(uint16_t offset) {
  switch (offset) {
    case kAttributeIndexData:
      return attribute_.ReadIndex();
    case kAttributeDataRead:
      return attribute_.ReadData();
    case kMiscOutputWrite:  // input status 0: no switch sense, no CRT interrupt
      return 0;
    case kSequencerIndex:
      return sequencer_.ReadIndex();
    case kSequencerData:
      return sequencer_.ReadData();
    case kFeatureControlRead:
      return feature_control_;
    case kMiscOutputRead:
      return misc_output_;
    case kGraphicsIndex:
      return graphics_.ReadIndex();
    case kGraphicsData:
      return graphics_.ReadData();
    case kCrtcIndex:
      return crtc_.ReadIndex();
    case kCrtcData:
      return crtc_.ReadData();
    case kInputStatus1:
      // The attribute controller takes index and data through one port; this reset makes the next
      // write there an index, whatever came before.
      attribute_.ResetFlipFlop();
      return InVerticalRetrace() ? kStatusVerticalRetrace | kStatusDisplayDisabled : 0;
    default:
      LogUnsupportedRead(offset);
      return 0xFF;
  }
}

void Vga::WritePort(uint16_t offset, uint8_t value) {
  // Index writes select a register and leave the picture alone.
  bool known = true;
  bool picture = true;
  switch (offset) {
    // Counts as a picture change even for an index byte, because that byte also carries the
    // palette address source bit.
    case kAttributeIndexData:
      WriteAttribute(value);
      break;
    case kMiscOutputWrite:
      misc_output_ = value;
      break;
    case kSequencerIndex:
      sequencer_.WriteIndex(value);
      picture = false;
      break;
    case kSequencerData:
      known = sequencer_.WriteData(value);
      break;
    case kGraphicsIndex:
      graphics_.WriteIndex(value);
      picture = false;
      break;
    case kGraphicsData:
      known = graphics_.WriteData(value);
      break;
    case kCrtcIndex:
      crtc_.WriteIndex(value);
      picture = false;
      break;
    case kCrtcData:
      known = crtc_.WriteData(value);
      break;
    case kInputStatus1:
      feature_control_ = value;
      picture = false;
      break;
    default:
      known = false;
      break;
  }
  // A refused write returns before the generation moves, so it causes no redraw.
  if (!known) {
    LogUnsupportedWrite(offset, value);
    return;
  }
  if (picture) MarkChanged();
}

void Vga::LogUnsupportedRead(uint16_t offset) const {
  Log("vga: read of unsupported port offset " + Hex(offset));
}

void Vga::LogUnsupportedWrite(uint16_t offset, uint8_t value) const {
  Log("vga: write " + Hex(value) + " to unsupported port offset " + Hex(offset));
}

void Vga::WriteAttribute(uint8_t value) {
  const bool was_shown = attribute_.palette_address_source();
  if (!attribute_.Write(value)) {
    Log("vga: attribute controller data " + Hex(value) + " to unsupported index " +
        Hex(attribute_.ReadIndex() & VgaAttributeController::kIndexMask));
  }
  // Only the step from set to clear starts the blanking time; further writes with the bit still
  // clear must not restart it, or DisplayBlanked might never see a whole frame pass.
  if (was_shown && !attribute_.palette_address_source()) blanked_since_ = Now();
}

uint8_t Vga::ReadMemory(uint32_t offset) { return planes_.Read(offset); }

void Vga::WriteMemory(uint32_t offset, uint8_t value) {
  planes_.Write(offset, value);
  MarkChanged();
}

void Vga::ReadWriteRun(uint32_t from, uint32_t to, int32_t stride, uint32_t count, uint8_t value) {
  generation_ += count;  // one change per write, as WriteMemory counts them
  planes_.ReadWriteRun(from, to, stride, count, value);
}

}  // namespace sonotrace::platform
