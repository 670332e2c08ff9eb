// The VGA's frame clock in machine time: 70 frames a second from machine time 0, each frame
// ending in a vertical retrace that lasts its last twentieth (about 0.7 ms; a real 400-line
// frame spends a similar share in retrace). The blink of attribute bit 7 and of the text
// cursor counts these frames as a VGA does: characters 16 frames on and 16 off (2.2 Hz), the
// cursor 8 on and 8 off.
#pragma once

#include <cstdint>

#include "platform/core/time.h"

namespace sonotrace::platform {

class VgaFrameTiming {
 public:
  static constexpr int64_t kFrameRateHz = 70;
  static constexpr int64_t kSlicesPerFrame = 20;  // the retrace is the last slice
  static constexpr int64_t kCharacterBlinkFrames = 16;
  static constexpr int64_t kCursorBlinkFrames = 8;

  static int64_t Frame(MachineTime now) { return Slice(now) / kSlicesPerFrame; }
  static bool InVerticalRetrace(MachineTime now) {
    return Slice(now) % kSlicesPerFrame == kSlicesPerFrame - 1;
  }
  // The next moment at which the retrace bit changes, for a machine that jumps to the next
  // event in idle waits.
  static MachineTime NextRetraceEdge(MachineTime now) {
    const int64_t slice = Slice(now);
    const int64_t frame_start = slice - slice % kSlicesPerFrame;
    const int64_t edge =
        InVerticalRetrace(now) ? frame_start + kSlicesPerFrame : frame_start + kSlicesPerFrame - 1;
    return TimeOfTick(0, edge, kFrameRateHz * kSlicesPerFrame);
  }
  static bool CharacterBlinkOn(MachineTime now) {
    return (Frame(now) / kCharacterBlinkFrames) % 2 == 0;
  }
  static bool CursorBlinkOn(MachineTime now) { return (Frame(now) / kCursorBlinkFrames) % 2 == 0; }

 private:
  static int64_t Slice(MachineTime now) {
    return TicksElapsed(0, now, kFrameRateHz * kSlicesPerFrame);
  }
};

}  // namespace sonotrace::platform
