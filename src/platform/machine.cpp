#include "platform/machine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/dos/command_tail.h"

namespace sonotrace::platform {

namespace {

// --- The board's wiring ---
// clang-format off
constexpr uint16_t kDma1Ports        = 0x00;  // 16 registers on consecutive ports
constexpr uint16_t kDma1PortCount    = 0x10;
constexpr uint16_t kMasterPicPorts   = 0x20;
constexpr uint16_t kPitPorts         = 0x40;
constexpr uint16_t kDmaPagePorts     = 0x80;
constexpr uint16_t kSlavePicPorts    = 0xA0;
constexpr uint16_t kDma2Ports        = 0xC0;  // 16 registers on every other port
constexpr uint16_t kDma2PortCount    = 0x20;
constexpr uint8_t  kDma2PortShift    = 1;

// Page register latch (offset from 0x80) of each DMA channel.
constexpr uint16_t kPageLatchOfChannel[8] = {0x07, 0x03, 0x01, 0x02, 0x0F, 0x0B, 0x09, 0x0A};

constexpr uint8_t kMasterVectorBase  = 0x08;  // IRQ 0..7 -> vectors 0x08..0x0F
constexpr uint8_t kSlaveVectorBase   = 0x70;  // IRQ 8..15 -> vectors 0x70..0x77
constexpr int     kCascadeInput      = 2;     // the slave's output reaches master input 2
constexpr int     kBusIrq2Line       = 9;     // the bus's IRQ 2 pin goes to slave input 1
constexpr int     kTimerIrq          = 0;
constexpr int     kKeyboardIrq       = 1;
constexpr int     kMouseIrq          = 12;    // PS/2 mouse
constexpr int     kRtcIrq            = 8;
// The BIOS leaves the timer, keyboard and cascade open, and the mouse when there is one.
constexpr uint8_t kMasterInitialMask = 0xF8;
constexpr uint8_t kSlaveMaskNoMouse  = 0xFF;
constexpr uint8_t kSlaveMaskMouse    = 0xEF;
// The vector the BIOS's IRQ 9 handler reissues, where software for an IRQ 2 card hooks.
constexpr uint8_t kIrq2RedirectVector = 0x0A;
// clang-format on

// Where the BIOS's handler for each vector lies in its ROM segment.
constexpr uint16_t kBiosHandlerOffsetBase = 0xE000;
constexpr uint16_t kBiosHandlerSpacing = 16;

constexpr uint8_t kPspIntTwenty[2] = {0xCD, 0x20};  // INT 20h at PSP:0, as DOS puts it

int64_t StartLocalTime(const MachineConfig& config) {
  return config.rtc_start ? Rtc::FromCivil(*config.rtc_start) : config.host_time->LocalWallNow();
}

const HostTime& RequireHostTime(const MachineConfig& config) {
  if (config.host_time == nullptr) throw std::invalid_argument("a machine needs the host's time");
  return *config.host_time;
}

}  // namespace

Machine::Machine(MachineConfig config)
    : config_(std::move(config)),
      clock_(config_.time_mode, RequireHostTime(config_)),
      bus_(log_),
      master_pic_("first", kMasterVectorBase, kMasterInitialMask, log_),
      slave_pic_("second", kSlaveVectorBase,
                 config_.mouse_present ? kSlaveMaskMouse : kSlaveMaskNoMouse, log_),
      pics_(master_pic_, slave_pic_, kCascadeInput),
      dma1_("first", Dma8237::Width::kBytes, 0, memory_, log_),
      dma2_("second", Dma8237::Width::kWords, kDma2PortShift, memory_, log_),
      pit_(clock_, events_, Irq(kTimerIrq), log_),
      rtc_(clock_, StartLocalTime(config_), config_.rtc_update_window),
      cpu_{config_.has_cpuid, config_.has_cpuid && config_.has_mmx},
      keyboard_(Irq(kKeyboardIrq)),
      mouse_(config_.mouse_present, Irq(kMouseIrq)),
      bios_data_(memory_),
      keyboard_buffer_(memory_),
      vectors_(memory_),
      handlers_(kHandlerCodeSegment),
      dos_(std::make_unique<DosFileSystem>(config_.dos_directory)) {
  log_.SetSink(config_.debug_sink);

  bus_.Map(kDma1Ports, kDma1PortCount, dma1_);
  bus_.Map(kMasterPicPorts, 2, master_pic_);
  bus_.Map(kPitPorts, 4, pit_);
  bus_.Map(kDmaPagePorts, DmaPageRegisters::kLatches, dma_pages_);
  bus_.Map(kSlavePicPorts, 2, slave_pic_);
  bus_.Map(kDma2Ports, kDma2PortCount, dma2_);
  for (int channel = 0; channel < 8; ++channel) {
    Dma8237& controller = channel < 4 ? dma1_ : dma2_;
    dma_pages_.Connect(kPageLatchOfChannel[channel], controller.channel(channel % 4));
  }

  // The BIOS's power-on work: the timer at its usual rate, the data area, the vectors.
  pit_.ResetToBiosDefault();
  const int64_t local = rtc_.LocalNow();
  constexpr int64_t kNanosPerDay = 86'400 * kNanosPerSecond;
  const int64_t since_midnight = ((local % kNanosPerDay) + kNanosPerDay) % kNanosPerDay;
  const auto ticks = static_cast<uint32_t>(
      TicksElapsed(0, since_midnight, Pit8254::kInputClockHz, Pit8254::kFullCount));
  bios_data_.Initialise(ticks, config_.virtual_dma_services);
  InstallBiosHandlers();
  WritePsp();
}

Machine::~Machine() = default;

void Machine::InstallBiosHandlers() {
  auto master_eoi = [this] { master_pic_.EndOfInterrupt(); };
  auto both_eoi = [this] {
    slave_pic_.EndOfInterrupt();
    master_pic_.EndOfInterrupt();
  };
  for (int vector = 0; vector < InterruptVectorTable::kVectors; ++vector) {
    InterruptHandler handler = [] {};  // IRET
    const int master_line = vector - kMasterVectorBase;
    const int slave_line = vector - kSlaveVectorBase;
    if (master_line >= 0 && master_line < Pic8259::kInputs) {
      handler = master_eoi;
    } else if (slave_line >= 0 && slave_line < Pic8259::kInputs) {
      handler = both_eoi;
    }
    if (vector == kIrq2RedirectVector) handler = master_eoi;
    const FarPointer address{
        kBiosSegment, static_cast<uint16_t>(kBiosHandlerOffsetBase + vector * kBiosHandlerSpacing)};
    handlers_.Place(address, std::move(handler));
    vectors_.Set(static_cast<uint8_t>(vector), address);
  }
  auto place = [this](int vector, InterruptHandler handler) {
    handlers_.Place(vectors_.Get(static_cast<uint8_t>(vector)), std::move(handler));
  };
  bios_timer_handler_ = vectors_.Get(kMasterVectorBase + kTimerIrq);
  place(kMasterVectorBase + kTimerIrq, [this] {
    bios_data_.AdvanceTick();
    master_pic_.EndOfInterrupt();
  });
  place(kMasterVectorBase + kKeyboardIrq, [this] {
    if (std::optional<uint16_t> key = keyboard_.Take()) {
      if (!keyboard_buffer_.Push(*key)) log_.Report("keyboard ring full: key lost");
    }
    master_pic_.EndOfInterrupt();
  });
  place(kSlaveVectorBase + (kMouseIrq - Pic8259::kInputs), [this] {
    slave_pic_.EndOfInterrupt();
    master_pic_.EndOfInterrupt();
    mouse_.ServiceInterrupt();
  });
  // IRQ 9: the BIOS ends the slave's interrupt and reissues it as interrupt 0x0A, whose
  // handler (the program's for an IRQ 2 card, or the BIOS's) ends the master's.
  place(kSlaveVectorBase + (kBusIrq2Line - Pic8259::kInputs), [this] {
    slave_pic_.EndOfInterrupt();
    CallVector(kIrq2RedirectVector);
  });
  static_assert(kRtcIrq == 8);  // the RTC's periodic interrupt is not used: EOI only
}

void Machine::WritePsp() {
  const std::optional<PspCommandTail> tail = EncodeCommandTail(config_.command_tail);
  if (!tail) {
    throw std::invalid_argument(
        "the command tail is longer than 126 characters or holds a carriage return");
  }
  const uint32_t psp = static_cast<uint32_t>(kProgramSegment) << 4;
  memory_.Write(psp, kPspIntTwenty[0]);
  memory_.Write(psp + 1, kPspIntTwenty[1]);
  for (std::size_t i = 0; i < tail->size(); ++i) {
    memory_.Write(psp + kPspCommandTailOffset + static_cast<uint32_t>(i), (*tail)[i]);
  }
}

// --- Wiring ---

void Machine::MapPorts(uint16_t first, uint16_t count, PortDevice& device) {
  bus_.Map(first, count, device);
}

void Machine::MapMemory(uint32_t first, uint32_t size, MemoryDevice& device) {
  memory_.Map(first, size, device);
}

IrqLine& Machine::Irq(int line) {
  if (line < 0 || line >= PicPair::kLines) throw std::out_of_range("no such IRQ line");
  if (line == kCascadeInput) line = kBusIrq2Line;
  return line < Pic8259::kInputs ? master_pic_.input(line)
                                 : slave_pic_.input(line - Pic8259::kInputs);
}

DmaChannel& Machine::Dma(int channel) {
  if (channel < 0 || channel > 7 || channel == 4) throw std::out_of_range("no such DMA channel");
  return channel < 4 ? static_cast<DmaChannel&>(dma1_.channel(channel))
                     : static_cast<DmaChannel&>(dma2_.channel(channel - 4));
}

int Machine::Run(std::function<void(Pc&)> program) {
  try {
    program(*this);
  } catch (const ProgramTermination& termination) {
    return termination.exit_code;
  }
  log_.Report("the program returned without terminating");
  dos_->CloseAll();
  return 0;
}

// --- Time, events and interrupts ---

void Machine::PollHost(bool always) { PollHostAt(clock_.RecentHostElapsed(), always); }

bool Machine::PollHostAt(MachineTime host_now, bool always) {
  // The rate limit first: at most Pc calls it is all there is to check.
  if (!always && host_now - last_host_poll_ < kHostPollInterval) return false;
  if (!host_poll_ || in_host_poll_) return false;
  last_host_poll_ = host_now;
  host_poll_due_.reset();
  in_host_poll_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{in_host_poll_};
  host_poll_();
  return true;
}

bool Machine::Service(int bus_cycles) {
  clock_.ChargeBusCycles(bus_cycles);
  // One reading of the host clock serves the events, the host poll's rate limit and, when
  // nothing else ran in between, the device that the port access then reaches.
  const MachineTime host_now = clock_.HostElapsed();
  events_.RunDue(clock_.NowAtHost(host_now));
  const bool polled = PollHostAt(host_now, false);
  const bool delivered = DeliverInterrupts();
  if (!polled && !delivered) clock_.HoldHostTime(host_now);
  return delivered;
}

bool Machine::DeliverPendingInterrupts() {
  bool delivered = false;
  while (interrupts_enabled_ && interrupt_depth_ < kMaxInterruptDepth) {
    const std::optional<uint8_t> vector = pics_.Acknowledge();
    if (!vector) break;
    CallVector(*vector);
    delivered = true;
    events_.RunDue(clock_.Now());
  }
  return delivered;
}

void Machine::CallVector(uint8_t vector) {
  const FarPointer address = vectors_.Get(vector);
  const InterruptHandler* handler = handlers_.Find(address);
  if (handler == nullptr || !*handler) {
    log_.Report("interrupt " + Hex(vector) + " through a vector to " + Hex(address.segment) + ":" +
                Hex(address.offset) + " where no handler is");
    return;
  }
  // The processor's entry: flags pushed, interrupts disabled; IRET restores the flag.
  struct Frame {
    Machine& machine;
    bool saved_flag;
    ~Frame() {
      machine.interrupts_enabled_ = saved_flag;
      --machine.interrupt_depth_;
    }
  } frame{*this, interrupts_enabled_};
  interrupts_enabled_ = false;
  ++interrupt_depth_;
  (*handler)();
}

void Machine::EnableInterrupts() {
  interrupts_enabled_ = true;
  Service(0);
}

void Machine::PollHostAgainIn(MachineTime delay) {
  const MachineTime due = clock_.HostElapsed() + std::max<MachineTime>(delay, 0);
  if (!host_poll_due_ || due < *host_poll_due_) host_poll_due_ = due;
}

std::optional<MachineTime> Machine::NextWake(bool tick_may_wait, MachineTime& run_limit) {
  const EventQueue::EventId tick = pit_.period_event();
  if (!tick_may_wait || clock_.mode() != TimeMode::kLive || tick == 0 ||
      vectors_.Get(kMasterVectorBase + kTimerIrq) != bios_timer_handler_) {
    return events_.NextDue();
  }
  const std::optional<MachineTime> first = events_.NextDue();
  const std::optional<MachineTime> other = events_.NextDueOtherThan(tick);
  // The tick is not the next event, or another comes with it.
  if (other == first) return first;
  // Halfway: a wake-up late by less than half a period still takes the two ticks apart, in
  // the wait loop's rounds too (it counts each change of the count it sees).
  const MachineTime second = pit_.SecondPeriodEnd();
  const MachineTime latest = *first + (second - *first) / 2;
  run_limit = second - 1;
  return other ? std::min(*other, latest) : latest;
}

void Machine::RunDueAfterWake(MachineTime run_limit) {
  events_.RunDue(std::min(clock_.Now(), run_limit));
}

void Machine::WaitForEvents(MachineTime until, bool tick_may_wait) {
  MachineTime run_limit = kForever;
  if (const std::optional<MachineTime> next = NextWake(tick_may_wait, run_limit)) {
    until = std::min(until, *next);
  }
  if (clock_.mode() == TimeMode::kLive) {
    SleepLive(until);
    RunDueAfterWake(run_limit);
    return;
  }
  clock_.WaitUntil(until);
  events_.RunDue(clock_.Now());
  PollHost(true);
}

void Machine::SleepLive(MachineTime until) {
  // What the program waits for may already have come while it ran: the host hands it over
  // now, a frame drawn since the last poll is shown before the wait. (No port access
  // follows: the host time a service round held is let go.)
  clock_.ReleaseHostTime();
  PollHost(true);
  if (quit_requested_.load() || (interrupts_enabled_ && pics_.PendingLine() >= 0)) return;
  const MachineTime now = clock_.Now();
  until = std::min(until, now + (host_input_wakes_ ? kLongestWakingSleep : kHostPollInterval));
  if (host_poll_due_) until = std::min(until, now + (*host_poll_due_ - clock_.HostElapsed()));
  if (until <= now) return;
  clock_.WaitUntil(until);
  // Woken before its time: host input came.
  if (clock_.Now() < until) PollHost(true);
}

void Machine::IdleRound(bool tick_may_wait) {
  // An interrupt already waiting ends the wait at once.
  if (Service(0)) return;
  WaitForEvents(events_.empty() ? clock_.Now() + kIdleStepWithoutEvents : kForever, tick_may_wait);
  DeliverInterrupts();
}

void Machine::RunUntil(MachineTime time) {
  Service(0);
  while (clock_.Now() < time) {
    WaitForEvents(time);
    DeliverInterrupts();
  }
}

void Machine::Wait(uint32_t microseconds) {
  const MachineTime end =
      clock_.Now() + static_cast<MachineTime>(microseconds) * kNanosPerMicrosecond;
  const bool saved_flag = interrupts_enabled_;
  interrupts_enabled_ = true;
  Service(kServiceBusCycles);
  // Service holds the host time for a port access that follows; a wait is none, and in live
  // time a held clock would never reach `end`.
  clock_.ReleaseHostTime();
  while (clock_.Now() < end) {
    WaitForEvents(end);
    DeliverInterrupts();
  }
  interrupts_enabled_ = saved_flag;
}

// --- Processor ---

uint8_t Machine::In(uint16_t port) {
  Service(1);
  const uint8_t value = bus_.Read(port);
  clock_.ReleaseHostTime();
  NotePortPoll(port, value);
  return value;
}

void Machine::Out(uint16_t port, uint8_t value) {
  Service(1);
  poll_rounds_ = 0;
  bus_.Write(port, value);
  clock_.ReleaseHostTime();
}

void Machine::NotePortPoll(uint16_t port, uint8_t value) {
  // Reading the same value from the same port again and again is a wait for the hardware
  // (the retrace, a DSP that is not ready). In file mode such a wait costs no host time:
  // after a few rounds machine time steps ahead, as an idle wait jumps ahead. In live time
  // a wait on a port whose device knows when it changes sleeps until then.
  if (clock_.mode() == TimeMode::kVirtual) return;
  if (port != poll_port_ || value != poll_value_) {
    poll_port_ = port;
    poll_value_ = value;
    poll_rounds_ = 0;
    return;
  }
  ++poll_rounds_;
  // Three equal reads in a row, so that a read that only resets the attribute flip-flop,
  // between writes, never moves time.
  if (port == timed_port_ && timed_port_next_change_ && poll_rounds_ >= 2) {
    // The device knows when the value changes: go there, unless an event comes first (it
    // then runs at its own time, as in an idle wait).
    // No tick can change the port, and the BIOS's only counts: in live time the thread need
    // not wake for it (NextWake).
    const MachineTime now = clock_.Now();
    MachineTime until = timed_port_next_change_(now);
    MachineTime run_limit = kForever;
    if (const std::optional<MachineTime> next = NextWake(true, run_limit)) {
      until = std::min(until, *next);
    }
    if (clock_.mode() == TimeMode::kLive) {
      SleepLive(until);
      // A tick that waited is taken now, before the next read, in its order.
      if (run_limit != kForever) {
        RunDueAfterWake(run_limit);
        DeliverInterrupts();
      }
    } else {
      clock_.WaitUntil(until);
    }
    return;
  }
  if (clock_.mode() != TimeMode::kFile || poll_rounds_ < kPollRoundsBeforeSkip) return;
  // The step grows with the wait, up to a bound well below the shortest state a program
  // polls for (the retrace lasts about 0.7 ms).
  const MachineTime step = std::min<MachineTime>(
      kPollSkipStep * (poll_rounds_ - kPollRoundsBeforeSkip + 1), kPollSkipLimit);
  clock_.WaitUntil(clock_.Now() + step);
}

// --- DOS ---

FarPointer Machine::GetVector(uint8_t vector) {
  Service(kServiceBusCycles);
  return vectors_.Get(vector);
}

void Machine::SetVector(uint8_t vector, FarPointer handler) {
  Service(kServiceBusCycles);
  vectors_.Set(vector, handler);
}

FarPointer Machine::RegisterHandler(InterruptHandler handler) {
  return handlers_.RegisterProgramHandler(std::move(handler));
}

namespace {

// The DOS error as words, for failures that left no host error (an injected fault, a
// refusal by the DOS rules).
std::string_view DosErrorText(uint16_t error) {
  switch (error) {
    case kDosFileNotFound:
      return "file not found";
    case kDosPathNotFound:
      return "path not found";
    case kDosTooManyOpenFiles:
      return "too many open files";
    case kDosAccessDenied:
      return "access denied";
    case kDosInvalidHandle:
      return "invalid handle";
    case kDosWriteFault:
      return "write fault";
    case kDosReadFault:
      return "read fault";
    case kDosSeekError:
      return "seek error";
    default:
      return "DOS error";
  }
}

}  // namespace

void Machine::NoteDosFailure(std::string_view operation, std::string_view path, uint16_t error,
                             int host_errno, std::string_view detail) {
  std::string note = "cannot " + std::string(operation) + " " + std::string(path) + ": ";
  // The host's reason where the host refused; the DOS rule's otherwise. A "no such file"
  // may be left over from a look-up on the way and says no more than the DOS error.
  const bool host_reason = host_errno != 0 && host_errno != ENOENT && host_errno != ENOTDIR;
  note += host_reason ? std::string(std::strerror(host_errno)) : std::string(DosErrorText(error));
  if (!detail.empty()) note += " (" + std::string(detail) + ")";
  last_dos_failure_ = std::move(note);
}

std::string_view Machine::HandlePath(uint16_t handle) const {
  if (handle < kFirstFileHandle || handle >= kFirstFileHandle + kFileHandleCount) return "?";
  const std::string& path = handle_paths_[handle - kFirstFileHandle];
  return path.empty() ? std::string_view("?") : std::string_view(path);
}

void Machine::NoteHandle(uint16_t handle, std::string_view path) {
  if (handle >= kFirstFileHandle && handle < kFirstFileHandle + kFileHandleCount) {
    handle_paths_[handle - kFirstFileHandle] = std::string(path);
  }
}

DosStatus Machine::MakeDirectory(std::string_view path) {
  Service(kServiceBusCycles);
  errno = 0;
  const DosStatus status = dos_->MakeDirectory(path);
  if (!status.ok()) NoteDosFailure("make the directory", path, status.error, errno);
  return status;
}

DosStatus Machine::RemoveDirectory(std::string_view path) {
  Service(kServiceBusCycles);
  errno = 0;
  const DosStatus status = dos_->RemoveDirectory(path);
  if (!status.ok()) NoteDosFailure("remove the directory", path, status.error, errno);
  return status;
}

DosResult<uint16_t> Machine::CreateFile(std::string_view path, uint8_t attributes) {
  Service(kServiceBusCycles);
  errno = 0;
  const DosResult<uint16_t> created = dos_->CreateFile(path, attributes);
  if (created.ok()) NoteHandle(created.value, path);
  if (!created.ok()) NoteDosFailure("create", path, created.error, errno);
  return created;
}

DosResult<uint16_t> Machine::OpenFile(std::string_view path, DosOpenMode mode) {
  Service(kServiceBusCycles);
  errno = 0;
  const DosResult<uint16_t> opened = dos_->OpenFile(path, mode);
  if (opened.ok()) NoteHandle(opened.value, path);
  if (!opened.ok()) NoteDosFailure("open", path, opened.error, errno);
  return opened;
}

DosResult<uint16_t> Machine::ReadFile(uint16_t handle, std::span<uint8_t> destination) {
  Service(kServiceBusCycles);
  errno = 0;
  const DosResult<uint16_t> read = dos_->ReadFile(handle, destination);
  if (!read.ok()) NoteDosFailure("read", HandlePath(handle), read.error, errno);
  return read;
}

DosResult<uint16_t> Machine::WriteFile(uint16_t handle, std::span<const uint8_t> source) {
  Service(kServiceBusCycles);
  errno = 0;
  const DosResult<uint16_t> written = dos_->WriteFile(handle, source);
  if (!written.ok()) {
    NoteDosFailure("write", HandlePath(handle), written.error, errno);
  } else if (written.value < source.size()) {
    // A full disk is a short count without an error, as DOS has it.
    NoteDosFailure("write", HandlePath(handle), kDosWriteFault, errno,
                   "wrote " + std::to_string(written.value) + " of " +
                       std::to_string(source.size()) + " bytes");
  }
  return written;
}

DosResult<uint32_t> Machine::SeekFile(uint16_t handle, int32_t offset, DosSeekOrigin origin) {
  Service(kServiceBusCycles);
  errno = 0;
  const DosResult<uint32_t> moved = dos_->SeekFile(handle, offset, origin);
  if (!moved.ok()) NoteDosFailure("move in", HandlePath(handle), moved.error, errno);
  return moved;
}

DosStatus Machine::CloseFile(uint16_t handle) {
  Service(kServiceBusCycles);
  errno = 0;
  const std::string path(HandlePath(handle));
  const DosStatus status = dos_->CloseFile(handle);
  if (!status.ok()) NoteDosFailure("close", path, status.error, errno);
  return status;
}

DosStatus Machine::DeleteFile(std::string_view path) {
  Service(kServiceBusCycles);
  errno = 0;
  const DosStatus status = dos_->DeleteFile(path);
  if (!status.ok()) NoteDosFailure("delete", path, status.error, errno);
  return status;
}

DosResult<std::string> Machine::FindFirst(std::string_view pattern, uint8_t attributes) {
  Service(kServiceBusCycles);
  errno = 0;
  DosResult<std::string> found = dos_->FindFirst(pattern, attributes);
  if (!found.ok()) NoteDosFailure("search", pattern, found.error, errno);
  return found;
}

DosResult<std::string> Machine::FindNext() {
  Service(kServiceBusCycles);
  return dos_->FindNext();
}

void Machine::Terminate(uint8_t exit_code) {
  // DOS closes the program's files when it ends.
  dos_->CloseAll();
  throw ProgramTermination{exit_code};
}

// --- Video BIOS ---

void Machine::SetVideoMode(uint8_t mode) {
  Service(kServiceBusCycles);
  if (video_ != nullptr) video_->SetVideoMode(mode);
}

void Machine::LoadGraphicsFont(std::span<const uint8_t> glyphs, uint8_t bytes_per_char,
                               uint8_t rows) {
  Service(kServiceBusCycles);
  if (video_ != nullptr) video_->LoadGraphicsFont(glyphs, bytes_per_char, rows);
}

void Machine::SetCursor(uint8_t row, uint8_t column) {
  Service(kServiceBusCycles);
  if (video_ != nullptr) video_->SetCursor(row, column);
}

void Machine::WriteCharacter(uint8_t character, uint8_t colour, uint16_t count) {
  Service(kServiceBusCycles);
  if (video_ != nullptr) video_->WriteCharacter(character, colour, count);
}

void Machine::Teletype(uint8_t character, uint8_t colour) {
  Service(kServiceBusCycles);
  if (video_ != nullptr) video_->Teletype(character, colour);
}

void Machine::WriteString(uint8_t row, uint8_t column, uint8_t colour, std::string_view text) {
  Service(kServiceBusCycles);
  if (video_ != nullptr) video_->WriteString(row, column, colour, text);
}

void Machine::WritePixel(uint16_t x, uint16_t y, uint8_t colour) {
  Service(kServiceBusCycles);
  if (video_ != nullptr) video_->WritePixel(x, y, colour);
}

uint8_t Machine::ReadPixel(uint16_t x, uint16_t y) {
  Service(kServiceBusCycles);
  return video_ != nullptr ? video_->ReadPixel(x, y) : 0;
}

// --- Keyboard and clock ---

std::optional<uint16_t> Machine::PeekKey() {
  Service(kServiceBusCycles);
  return keyboard_buffer_.Peek();
}

std::optional<RtcTime> Machine::ReadRtcTime() {
  Service(kServiceBusCycles);
  return rtc_.ReadTime();
}

std::optional<RtcDate> Machine::ReadRtcDate() {
  Service(kServiceBusCycles);
  return rtc_.ReadDate();
}

// --- Mouse driver ---

uint16_t Machine::MouseReset() {
  Service(kServiceBusCycles);
  return mouse_.Reset();
}

void Machine::MouseShow() {
  Service(kServiceBusCycles);
  mouse_.Show();
}

void Machine::MouseHide() {
  Service(kServiceBusCycles);
  mouse_.Hide();
}

void Machine::MouseSetPosition(uint16_t x, uint16_t y) {
  Service(kServiceBusCycles);
  mouse_.SetPosition(x, y);
}

void Machine::MouseSetGraphicsPointer(int16_t hot_x, int16_t hot_y,
                                      std::span<const uint16_t, 32> masks) {
  Service(kServiceBusCycles);
  mouse_.SetGraphicsPointer(hot_x, hot_y, masks);
}

void Machine::MouseSetEventHandler(uint16_t event_mask, MouseEventHandler handler) {
  Service(kServiceBusCycles);
  mouse_.SetEventHandler(event_mask, std::move(handler));
}

// --- Host ---

bool Machine::QuitRequested() {
  Service(kServiceBusCycles);
  return quit_requested_.load();
}

// A flag of the host's: read without charging bus cycles, so that asking for it leaves the
// timing of the loops that ask as it was.
bool Machine::InputEnded() { return input_ended_; }

std::size_t Machine::CaptureLookahead(std::span<int16_t> out) {
  if (!config_.capture_lookahead || !capture_lookahead_) return 0;
  return capture_lookahead_(out);
}

void Machine::EndOfInput() {
  input_ended_ = true;
  if (config_.input_end_quits) RequestQuit();
}

void Machine::KeyPressed(uint16_t bios_key) {
  if (!keyboard_.Press(bios_key)) log_.Report("keyboard controller full: key lost");
}

void Machine::MouseState(uint16_t x, uint16_t y, uint16_t buttons) {
  mouse_.HostState(x, y, buttons);
}

}  // namespace sonotrace::platform
