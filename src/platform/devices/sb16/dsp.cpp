/*
 * Models the DSP's side of the ports as a byte-driven state machine: command and parameter bytes
 * are collected until complete, then either answered through a queue of bytes or passed to the
 * listener, which does the actual sample transfers. A reset has two halves, a write with bit 0 set
 * and then one with it clear, and the second half arms the answer that software polls for. Nothing
 * here runs on a timer: a delayed answer joins the queue only when a status or data read finds it
 * due.
 */
#include "platform/devices/sb16/dsp.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace sonotrace::platform {
namespace {

constexpr uint8_t kResetAnswer = 0xAA;
// The DSP needs about 100 us after a reset before it answers.
constexpr MachineTime kResetAnswerDelay = 100 * kNanosPerMicrosecond;
// Status reads count as well as time, so a polling loop that makes little machine time pass still
// gets its answer.
constexpr int64_t kResetAnswerReads = 100;
// A card that answers late: these bytes come first, then 0xAA after 20 ms or 20,000 status
// reads, well inside the 65,536 reads a careful reset routine polls.
constexpr std::array<uint8_t, 5> kLateResetNoise = {0x00, 0xFF, 0x55, 0x80, 0x7F};
constexpr MachineTime kLateResetDelay = 20'000 * kNanosPerMicrosecond;
constexpr int64_t kLateResetReads = 20'000;

constexpr uint8_t kStatusBit = 0x80;   // bit 7 of the two status ports
constexpr uint8_t kStatusIdle = 0x7F;  // the other bits read as 1

// The card's sampling range; rates outside it are clamped as the DSP does.
constexpr int kMinRateHz = 5000;
constexpr int kMaxRateHz = 45000;
// Command 0x40: a time constant tc gives 1,000,000 / (256 - tc) samples per second.
constexpr int kTimeConstantClockHz = 1'000'000;
constexpr int kTimeConstantBase = 256;

enum DspCommand : uint8_t {
  kSetTimeConstant = 0x40,
  kSetOutputRate = 0x41,
  kSetInputRate = 0x42,
  kPause8 = 0xD0,
  kSpeakerOn = 0xD1,
  kSpeakerOff = 0xD3,
  kContinue8 = 0xD4,
  kPause16 = 0xD5,
  kContinue16 = 0xD6,
  kSpeakerStatus = 0xD8,
  kExitAutoInit16 = 0xD9,
  kExitAutoInit8 = 0xDA,
  kIdentify = 0xE0,
  kGetVersion = 0xE1,
  kForceInterrupt8 = 0xF2,
  kForceInterrupt16 = 0xF3,
};
// 0xB0..0xBF (16-bit) and 0xC0..0xCF (8-bit), bit 0 clear.
constexpr uint8_t kTransfer16 = 0xB0;
constexpr uint8_t kTransfer8 = 0xC0;
constexpr uint8_t kTransferInput = 0x08;
constexpr uint8_t kTransferAutoInit = 0x04;
constexpr uint8_t kTransferMustBeClear = 0x01;
constexpr uint8_t kModeSigned = 0x10;
constexpr uint8_t kModeStereo = 0x20;
constexpr uint8_t kSpeakerOnAnswer = 0xFF;

// Bits 1 to 3 do not affect the match: 0xC6 is a transfer, 0xC7 is not.
bool IsTransfer(uint8_t command) {
  const uint8_t family = command & 0xF0;
  return (family == kTransfer16 || family == kTransfer8) && (command & kTransferMustBeClear) == 0;
}

// Parameter bytes that follow a command, or -1 for a command the DSP model lacks.
int ParameterCount(uint8_t command) {
  if (IsTransfer(command)) return 3;
  switch (command) {
    case kSetTimeConstant:
    case kIdentify:
      return 1;
    case kSetOutputRate:
    case kSetInputRate:
      return 2;
    case kPause8:
    case kSpeakerOn:
    case kSpeakerOff:
    case kContinue8:
    case kPause16:
    case kContinue16:
    case kSpeakerStatus:
    case kExitAutoInit16:
    case kExitAutoInit8:
    case kGetVersion:
    case kForceInterrupt8:
    case kForceInterrupt16:
      return 0;
    default:
      return -1;
  }
}

}  // namespace

Sb16Dsp::Sb16Dsp(const Sb16Config& config, Sb16DspListener& listener, CardDebugLog debug_log)
    : listener_(listener),
      debug_log_(std::move(debug_log)),
      version_major_(config.dsp_major),
      version_minor_(config.dsp_minor),
      reset_mode_(config.reset_mode) {}

// Acts only on changes of bit 0, so repeating the same value neither notifies the listener twice
// nor restarts the answer delay.
void Sb16Dsp::WriteReset(uint8_t value, MachineTime now) {
  if ((value & 0x01) != 0) {
    if (in_reset_) return;
    in_reset_ = true;
    // Unread answers and a half-received command are dropped, so the first byte after the reset is
    // taken as a command.
    answers_.clear();
    delayed_answer_.reset();
    params_needed_ = params_received_ = 0;
    listener_.OnDspReset();
    return;
  }
  if (!in_reset_) return;
  in_reset_ = false;
  status_reads_since_reset_ = 0;
  switch (reset_mode_) {
    case DspResetMode::kNormal:
      delayed_answer_ = DelayedAnswer{kResetAnswer, now + kResetAnswerDelay, kResetAnswerReads};
      break;
    case DspResetMode::kLate:
      // The noise is readable at once; the real answer is appended behind it when due.
      answers_.insert(answers_.end(), kLateResetNoise.begin(), kLateResetNoise.end());
      delayed_answer_ = DelayedAnswer{kResetAnswer, now + kLateResetDelay, kLateResetReads};
      break;
    case DspResetMode::kNever:
      break;
  }
}

void Sb16Dsp::DeliverDueAnswer(MachineTime now) {
  if (!delayed_answer_) return;
  // Either condition is enough: the answer waits only while both the time and the read count fall
  // short.
  if (now < delayed_answer_->ready_at &&
      status_reads_since_reset_ < delayed_answer_->ready_after_reads) {
    return;
  }
  answers_.push_back(delayed_answer_->value);
  delayed_answer_.reset();
}

uint8_t Sb16Dsp::ReadDataStatus(MachineTime now) {
  // Counted before the check, so in normal mode the 100th status read already reports the answer.
  ++status_reads_since_reset_;
  DeliverDueAnswer(now);
  return answers_.empty() ? kStatusIdle : static_cast<uint8_t>(kStatusIdle | kStatusBit);
}

uint8_t Sb16Dsp::ReadData(MachineTime now) {
  DeliverDueAnswer(now);
  if (!answers_.empty()) {
    // Remembered because a read from an empty queue repeats the last byte delivered.
    last_data_ = answers_.front();
    answers_.pop_front();
  }
  return last_data_;
}

uint8_t Sb16Dsp::ReadWriteStatus(MachineTime /*now*/) {
  // Busy only while reset is held, since commands execute within the write that completes them.
  return in_reset_ ? static_cast<uint8_t>(kStatusIdle | kStatusBit) : kStatusIdle;
}

void Sb16Dsp::WriteCommand(uint8_t value, MachineTime now) {
  if (in_reset_) {
    Log("DSP: byte 0x%02X written while the DSP is held in reset; ignored", value);
    return;
  }
  // While parameters are outstanding every byte is data, even one that equals a command code.
  if (params_received_ < params_needed_) {
    params_[params_received_++] = value;
    if (params_received_ == params_needed_) ExecuteCommand(now);
    return;
  }
  const int count = ParameterCount(value);
  // The unknown byte leaves no state behind, so bytes meant as its parameters would be read as
  // commands.
  if (count < 0) {
    Log("DSP: command 0x%02X is not modelled; ignored", value);
    return;
  }
  command_ = value;
  params_needed_ = count;
  params_received_ = 0;
  if (count == 0) ExecuteCommand(now);
}

void Sb16Dsp::ExecuteCommand(MachineTime /*now*/) {
  // Cleared first so the next byte starts a new command; command_ and params_ keep their values
  // for the code below.
  params_needed_ = params_received_ = 0;
  if (IsTransfer(command_)) {
    DspTransfer transfer;
    transfer.sixteen_bit = (command_ & 0xF0) == kTransfer16;
    transfer.input = (command_ & kTransferInput) != 0;
    transfer.auto_init = (command_ & kTransferAutoInit) != 0;
    transfer.is_signed = (params_[0] & kModeSigned) != 0;
    transfer.stereo = (params_[0] & kModeStereo) != 0;
    // The length arrives low byte first as samples minus one: 0xFF, 0x03 gives 0x03FF + 1 = 1024.
    // The range is 1 to 65536, never an empty block.
    transfer.block_samples = (params_[1] | (params_[2] << 8)) + 1;
    // The transfer carries the rate set so far; a later rate command does not alter this copy.
    transfer.rate_hz = rate_hz_;
    if (transfer.stereo)
      Log("DSP: stereo transfers are not modelled (mode 0x%02X); mono", params_[0]);
    listener_.OnTransferCommand(transfer);
    return;
  }
  switch (command_) {
    case kSetTimeConstant:
      // The divisor runs from 256 down to 1, never 0. For example, 165 gives 1,000,000 / 91 =
      // 10989 Hz in integer division.
      SetRate(kTimeConstantClockHz / (kTimeConstantBase - params_[0]));
      break;
    case kSetOutputRate:
    case kSetInputRate:
      // The opposite byte order to the block length: 0x2B, 0x11 gives 11025 Hz.
      SetRate((params_[0] << 8) | params_[1]);  // high byte first
      break;
    case kPause8:
    case kPause16:
      listener_.OnPause(command_ == kPause16);
      break;
    case kContinue8:
    case kContinue16:
      listener_.OnContinue(command_ == kContinue16);
      break;
    case kExitAutoInit8:
    case kExitAutoInit16:
      listener_.OnExitAutoInit(command_ == kExitAutoInit16);
      break;
    case kSpeakerOn:
    case kSpeakerOff:
      // The card's output is always connected; the DSP only remembers the setting.
      speaker_on_ = command_ == kSpeakerOn;
      break;
    case kSpeakerStatus:
      answers_.push_back(speaker_on_ ? kSpeakerOnAnswer : 0x00);
      break;
    case kIdentify:
      // Answers with the parameter's bits inverted, 0xAA giving 0x55; the cast drops the upper
      // bits that integer promotion adds.
      answers_.push_back(static_cast<uint8_t>(~params_[0]));
      break;
    case kGetVersion:
      answers_.push_back(version_major_);
      answers_.push_back(version_minor_);
      break;
    case kForceInterrupt8:
    case kForceInterrupt16:
      listener_.OnForceInterrupt(command_ == kForceInterrupt16);
      break;
    default:
      break;
  }
}

// Both rate commands and the time constant end here, sharing one rate for input and output. A time
// constant of 0 asks for 3906 Hz and gets 5000.
void Sb16Dsp::SetRate(int rate_hz) {
  const int clamped = std::clamp(rate_hz, kMinRateHz, kMaxRateHz);
  if (clamped != rate_hz) {
    Log("DSP: sampling rate %u Hz is outside the card's range; clamped",
        static_cast<unsigned>(rate_hz));
  }
  rate_hz_ = clamped;
}

// The format must consume exactly one unsigned value; text beyond 127 characters is cut off.
void Sb16Dsp::Log(const char* format, unsigned value) const {
  if (!debug_log_) return;
  char text[128];
  std::snprintf(text, sizeof text, format, value);
  debug_log_(text);
}

}  // namespace sonotrace::platform
