// The card's digital sound processor as the ports show it: the reset handshake, the
// command and parameter bytes, the answer bytes and the two status bits. Transfers are
// handed to the card (Sb16DspListener), which moves the samples.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>

#include "platform/core/time.h"
#include "platform/devices/sb16/sb16_config.h"

namespace sonotrace::platform {

// A transfer command 0xB0..0xCF with its mode and length bytes.
struct DspTransfer {
  bool sixteen_bit = false;   // 0xBx: 16-bit samples; 0xCx: 8-bit
  bool input = false;         // bit 3: from the converter to memory
  bool auto_init = false;     // bit 2: restart the block at its end until told otherwise
  bool is_signed = false;     // mode bit 4
  bool stereo = false;        // mode bit 5 (not modelled: runs as mono)
  int64_t block_samples = 0;  // the length bytes plus 1
  int rate_hz = 0;
};

class Sb16DspListener {
 public:
  virtual ~Sb16DspListener() = default;
  virtual void OnDspReset() = 0;  // reset asserted: every transfer ends
  virtual void OnTransferCommand(const DspTransfer& transfer) = 0;
  virtual void OnPause(bool sixteen_bit) = 0;
  virtual void OnContinue(bool sixteen_bit) = 0;
  virtual void OnExitAutoInit(bool sixteen_bit) = 0;  // end after the running block
  virtual void OnForceInterrupt(bool sixteen_bit) = 0;
};

class Sb16Dsp {
 public:
  // Any rate in the card's range serves until the program sets its own.
  static constexpr int kRateBeforeFirstSetHz = 11025;

  Sb16Dsp(const Sb16Config& config, Sb16DspListener& listener, CardDebugLog debug_log);

  void WriteReset(uint8_t value, MachineTime now);    // base + 0x06
  void WriteCommand(uint8_t value, MachineTime now);  // base + 0x0C
  uint8_t ReadData(MachineTime now);                  // base + 0x0A
  uint8_t ReadWriteStatus(MachineTime now);           // base + 0x0C
  uint8_t ReadDataStatus(MachineTime now);            // base + 0x0E
  int rate_hz() const { return rate_hz_; }

 private:
  // A reset answer that appears after a delay: whichever comes first of a machine time and
  // a number of status reads. An ISA port read takes about a microsecond, so the reads stand
  // in for the time where the machine's clock does not run during a tight poll.
  struct DelayedAnswer {
    uint8_t value = 0;
    MachineTime ready_at = 0;
    int64_t ready_after_reads = 0;
  };

  void ExecuteCommand(MachineTime now);
  void DeliverDueAnswer(MachineTime now);
  void SetRate(int rate_hz);
  void Log(const char* format, unsigned value) const;

  Sb16DspListener& listener_;
  CardDebugLog debug_log_;
  uint8_t version_major_ = 0;
  uint8_t version_minor_ = 0;
  DspResetMode reset_mode_ = DspResetMode::kNormal;

  bool in_reset_ = false;
  std::deque<uint8_t> answers_;
  std::optional<DelayedAnswer> delayed_answer_;
  int64_t status_reads_since_reset_ = 0;
  uint8_t last_data_ = 0;

  uint8_t command_ = 0;
  int params_needed_ = 0;
  int params_received_ = 0;
  std::array<uint8_t, 3> params_{};

  int rate_hz_ = kRateBeforeFirstSetHz;
  bool speaker_on_ = false;
};

}  // namespace sonotrace::platform
