// The bytes and words that the card's interrupt handlers share with the main flow.
#pragma once

#include <array>
#include <cstdint>

namespace sonotrace {

inline constexpr int kMonitorBlockSamples = 468;

struct CaptureState {
  uint8_t half_counter = 0;          // HalfCounter: card interrupts of the running capture
  uint8_t block_ready = 0;           // BlockReady
  uint16_t pending_key = 0;          // PendingKey: a BIOS key word or a mouse pseudo-key
  uint16_t ring_write_position = 0;  // RingWritePosition: byte position in the InputRing
  uint8_t transfer_direction = 0;    // TransferDirection: 1 play, 0 record
  uint8_t transfer_done = 0;         // TransferDone
  // MonitorBlock: the last two halves of the monitor capture, oldest sample first.
  std::array<int16_t, kMonitorBlockSamples> monitor_block{};
  // When the running one-shot transfer started and how long it may take before its wait
  // gives up, in BIOS ticks.
  uint32_t transfer_start_ticks = 0;
  uint32_t transfer_limit_ticks = 0;
};

}  // namespace sonotrace
