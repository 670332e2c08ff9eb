// The VGA adapter: the port device for 0x3C0..0x3DF and the memory device of the A0000
// window, holding the planes, the sequencer, the graphics controller, the CRT controller and
// the attribute controller. Text mode reads its cells from the B8000 memory the machine
// hands over (ordinary RAM there, written by the program directly). The renderer
// (render.h) turns this state into pictures; the video BIOS (bios/video_bios.h) programs it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "platform/core/memory_device.h"
#include "platform/core/port_device.h"
#include "platform/core/time.h"
#include "platform/devices/vga/attribute_controller.h"
#include "platform/devices/vga/crtc.h"
#include "platform/devices/vga/graphics_controller.h"
#include "platform/devices/vga/planes.h"
#include "platform/devices/vga/sequencer.h"

namespace sonotrace::platform {

class Vga : public PortDevice, public MemoryDevice {
 public:
  using Clock = std::function<MachineTime()>;
  using DebugLog = std::function<void(std::string_view)>;

  // Port offsets from the adapter's base (0x3C0 on a PC).
  enum PortOffset : uint16_t {
    kAttributeIndexData = 0x00,  // 0x3C0
    kAttributeDataRead = 0x01,   // 0x3C1
    kMiscOutputWrite = 0x02,     // 0x3C2 (read: input status 0)
    kSequencerIndex = 0x04,      // 0x3C4
    kSequencerData = 0x05,       // 0x3C5
    kDacPixelMask = 0x06,        // 0x3C6..0x3C9: the colour DAC, not modelled
    kDacData = 0x09,
    kFeatureControlRead = 0x0A,  // 0x3CA
    kMiscOutputRead = 0x0C,      // 0x3CC
    kGraphicsIndex = 0x0E,       // 0x3CE
    kGraphicsData = 0x0F,        // 0x3CF
    kCrtcIndex = 0x14,           // 0x3D4
    kCrtcData = 0x15,            // 0x3D5
    kInputStatus1 = 0x1A,        // 0x3DA (write: feature control)
  };
  static constexpr uint16_t kPortCount = 0x20;
  static constexpr uint32_t kWindowBytes = VgaPlanes::kPlaneBytes;
  // Input status 1: bit 3 vertical retrace, bit 0 display disabled (set in the retrace too).
  static constexpr uint8_t kStatusVerticalRetrace = 0x08;
  static constexpr uint8_t kStatusDisplayDisabled = 0x01;

  // `text_memory` is the B8000 area (32 KiB on a colour adapter); it must outlive the Vga.
  Vga(Clock clock, std::span<uint8_t> text_memory, DebugLog debug_log = {});
  Vga(const Vga&) = delete;
  Vga& operator=(const Vga&) = delete;

  uint8_t ReadPort(uint16_t offset) override;
  void WritePort(uint16_t offset, uint8_t value) override;
  uint8_t ReadMemory(uint32_t offset) override;
  void WriteMemory(uint32_t offset, uint8_t value) override;
  void ReadWriteRun(uint32_t from, uint32_t to, int32_t stride, uint32_t count,
                    uint8_t value) override;

  VgaPlanes& planes() { return planes_; }
  const VgaPlanes& planes() const { return planes_; }
  VgaSequencer& sequencer() { return sequencer_; }
  const VgaSequencer& sequencer() const { return sequencer_; }
  VgaGraphicsController& graphics() { return graphics_; }
  const VgaGraphicsController& graphics() const { return graphics_; }
  VgaCrtc& crtc() { return crtc_; }
  const VgaCrtc& crtc() const { return crtc_; }
  VgaAttributeController& attribute() { return attribute_; }
  const VgaAttributeController& attribute() const { return attribute_; }
  std::span<uint8_t> text_memory() const { return text_memory_; }
  uint8_t misc_output() const { return misc_output_; }
  void set_misc_output(uint8_t value) { misc_output_ = value; }

  MachineTime Now() const { return clock_(); }
  bool InVerticalRetrace() const;
  MachineTime NextRetraceEdge() const;
  // The palette address source bit has been clear for at least a whole frame: the screen
  // shows black. A clear bit during a short register sequence (index 0x13, value, 0x20)
  // blanks only a few scan lines on a real monitor, so it does not blank a rendered frame.
  bool DisplayBlanked() const;

  // Bumped by every write that can change the picture, except writes to text memory, which
  // the renderer compares itself.
  uint64_t generation() const { return generation_; }
  void MarkChanged() { ++generation_; }
  void Log(std::string_view message) const;

 private:
  void WriteAttribute(uint8_t value);
  // Out of line, so that the string work stays off the ports' path.
  [[gnu::cold]] void LogUnsupportedRead(uint16_t offset) const;
  [[gnu::cold]] void LogUnsupportedWrite(uint16_t offset, uint8_t value) const;

  Clock clock_;
  std::span<uint8_t> text_memory_;
  DebugLog debug_log_;
  VgaSequencer sequencer_;
  VgaGraphicsController graphics_;
  VgaPlanes planes_{sequencer_, graphics_};
  VgaCrtc crtc_;
  VgaAttributeController attribute_;
  uint8_t misc_output_ = 0;
  uint8_t feature_control_ = 0;
  MachineTime blanked_since_ = 0;
  uint64_t generation_ = 0;
};

}  // namespace sonotrace::platform
