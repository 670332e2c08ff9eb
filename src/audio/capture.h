// The two continuous captures: the input monitor of the main screen and the comparison
// capture. Both take 16-bit signed mono at 6144 Hz by auto-initialising DMA into a buffer
// of two halves, with one card interrupt per half.
#pragma once

#include <cstdint>

#include "audio/bios_ticks.h"
#include "program/program.h"

namespace sonotrace {

inline constexpr int kMonitorHalfSamples = kMonitorBlockSamples / 2;  // 234
inline constexpr int kCompareHalfSamples = 256;
inline constexpr int kCompareSlopeGroups = kCompareHalfSamples / 16;
inline constexpr uint16_t kRingStepBytes = 2 * kCompareHalfSamples;  // 512

// A wait for a capture block gives up after two seconds without one (the monitor delivers
// one every 76 ms, the comparison every 42 ms).
inline constexpr uint32_t kBlockWaitLimitTicks = TicksForMilliseconds(2'000);

// Each starts its capture and returns with the card running and interrupts enabled.
// PendingKey, HalfCounter and BlockReady start at 0; RingWritePosition carries on.
void StartMonitorCapture(Program& program);
void StartCompareCapture(Program& program);

// The card's interrupt handlers of the two captures.
void MonitorCaptureHandler(Program& program);
void CompareCaptureHandler(Program& program);

// Waits, with interrupts enabled, until bit 0 of BlockReady is set (true; BlockReady is left
// for the caller to clear) or until two seconds pass without it (false). A wait that runs
// out sets CardStatus::no_input and input_lost; one that sees a block clears no_input.
bool WaitForBlock(Program& program);

}  // namespace sonotrace
