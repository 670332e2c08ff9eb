// The virtual PC: owns the clock, the event queue, memory, the port bus and the devices,
// wires them together as a PC's board does (this is the only file that knows absolute port,
// IRQ and DMA numbers), and offers the program the Pc and the host the HostInput.
//
// Interrupts are taken at every Pc call except the plain memory accesses (a port access, a
// service, enabling interrupts, an idle wait): due events run first (with interrupts
// disabled too, so a request shows in the controller's request register), then, with the
// interrupt flag set, the highest-priority pending unmasked interrupt is acknowledged at
// the controllers and the handler found through its vector is called with the flag clear.
// Memory accesses take no interrupts, so a word read of the tick count is never torn.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "platform/bios/bios_data_area.h"
#include "platform/bios/handler_registry.h"
#include "platform/bios/interrupt_vector_table.h"
#include "platform/bios/keyboard_buffer.h"
#include "platform/bios/video_services.h"
#include "platform/core/clock.h"
#include "platform/core/debug_log.h"
#include "platform/core/dma_channel.h"
#include "platform/core/event_queue.h"
#include "platform/core/irq_line.h"
#include "platform/core/memory_device.h"
#include "platform/core/physical_memory.h"
#include "platform/core/port_bus.h"
#include "platform/core/port_device.h"
#include "platform/devices/cpu.h"
#include "platform/devices/dma8237.h"
#include "platform/devices/dma_page_registers.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/pic8259.h"
#include "platform/devices/pic_pair.h"
#include "platform/devices/pit8254.h"
#include "platform/devices/rtc.h"
#include "platform/dos/dos_file_system.h"
#include "platform/host_input.h"
#include "platform/host_time.h"
#include "platform/mouse/mouse_driver.h"
#include "platform/mouse/mouse_pointer.h"
#include "platform/pc.h"

namespace sonotrace::platform {

struct MachineConfig {
  TimeMode time_mode = TimeMode::kFile;
  bool has_cpuid = true;  // false for a 386
  bool has_mmx = true;
  bool mouse_present = true;
  bool virtual_dma_services = true;  // bit 5 of 0040:007B
  // Whether the end of an input is also a quit request (headless runs). A window run keeps
  // the two apart: the comparison ends, the program stays until its user leaves.
  bool input_end_quits = true;
  // Whether CaptureLookahead may tell the program a read input's coming samples (off: the
  // program computes every step when it comes, as for a live input).
  bool capture_lookahead = true;
  // The host's monotonic clock, sleep and local time (required; must outlive the machine).
  const HostTime* host_time = nullptr;
  // The wall clock at machine time 0; the host's local time when not given.
  std::optional<CivilTime> rtc_start;
  MachineTime rtc_update_window = Rtc::kDefaultUpdateWindow;
  // The DOS command tail's characters (at most 126, no carriage return), as DOS gives them
  // after the program's name, usually with a leading blank. Others make the constructor
  // throw std::invalid_argument.
  std::string command_tail;
  // The program's current directory.
  std::filesystem::path dos_directory = ".";
  // Where the debug log's first occurrences are written (nullptr: nowhere).
  std::ostream* debug_sink = nullptr;
};

class Machine : public Pc, public HostInput {
 public:
  static constexpr uint16_t kProgramSegment = 0x0800;      // where DOS loaded the program
  static constexpr uint16_t kHandlerCodeSegment = 0x0810;  // the program's code, after its PSP
  static constexpr uint16_t kBiosSegment = 0xF000;
  // The host poll runs about this often (host time) outside idle waits.
  static constexpr MachineTime kHostPollInterval = 5'000 * kNanosPerMicrosecond;
  // Live time with a host whose input wakes the sleep: the longest sleep all the same (a
  // signal that comes just before the sleep starts is seen this late at worst).
  static constexpr MachineTime kLongestWakingSleep = 100'000 * kNanosPerMicrosecond;
  // How far an idle wait goes when no event is queued at all.
  static constexpr MachineTime kIdleStepWithoutEvents = 1'000 * kNanosPerMicrosecond;
  // Bus cycles charged (virtual time) for a BIOS, DOS or mouse service call.
  static constexpr int kServiceBusCycles = 4;
  // Interrupt nesting beyond this is refused (a handler that re-enables interrupts while
  // its own line keeps firing would otherwise exhaust the stack).
  static constexpr int kMaxInterruptDepth = 32;
  // File mode: a port read with the same value this many times in a row is a polling wait,
  // and each further round moves machine time on by a growing step (short against a
  // retrace).
  static constexpr int kPollRoundsBeforeSkip = 8;
  static constexpr MachineTime kPollSkipStep = 20 * kNanosPerMicrosecond;
  static constexpr MachineTime kPollSkipLimit = 500 * kNanosPerMicrosecond;

  explicit Machine(MachineConfig config);
  ~Machine() override;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // --- Wiring for the other devices and the host ---
  void MapPorts(uint16_t first, uint16_t count, PortDevice& device);
  void MapMemory(uint32_t first, uint32_t size, MemoryDevice& device);
  void SetVideoServices(VideoServices* video) { video_ = video; }
  // A port whose value changes only at moments its device can tell (the VGA's retrace
  // bit): `next_change(now)` is the next such moment after `now`. In file mode a polling
  // wait on it jumps straight there (or to an earlier event) at its third equal read, instead of
  // stepping ahead and reading the host clock round after round.
  using NextPortChange = std::function<MachineTime(MachineTime now)>;
  void SetPortChangeTimes(uint16_t port, NextPortChange next_change) {
    timed_port_ = port;
    timed_port_next_change_ = std::move(next_change);
  }
  // IRQ 0..15 as a device's line. IRQ 2 is the bus's IRQ 2/9 pin: on an AT it is wired to
  // the slave's input 1, so Irq(2) and Irq(9) are the same line and arrive as IRQ 9.
  IrqLine& Irq(int line);
  // DMA channels 0..3 (bytes) and 5..7 (words); 4 is the cascade and not available.
  DmaChannel& Dma(int channel);
  EventQueue& events() { return events_; }
  MachineTime Now() const { return clock_.Now(); }
  PhysicalMemory& memory() { return memory_; }
  const MousePointer& mouse_pointer() const { return mouse_.pointer(); }
  // The host runner's hook: called from every idle wait and, at most every
  // kHostPollInterval of host time, from the other Pc calls. It may call HostInput, never Pc.
  // `input_wakes_sleep`: every input the poll hands over also ends the host's sleep
  // (HostTime::SleepUntil returns early for it), so a live wait sleeps until the next event
  // instead of looking at the host every kHostPollInterval.
  void SetHostPoll(std::function<void()> poll, bool input_wakes_sleep = false) {
    host_poll_ = std::move(poll);
    host_input_wakes_ = input_wakes_sleep;
  }
  // From the host poll: it has timed work again `delay` of host time from now (a frame the
  // display's rate held back); a live wait does not sleep past it.
  void PollHostAgainIn(MachineTime delay);
  // What CaptureLookahead asks (the assembled PC's card); unset, it tells nothing.
  using CaptureLookaheadSource = std::function<std::size_t(std::span<int16_t>)>;
  void SetCaptureLookahead(CaptureLookaheadSource source) {
    capture_lookahead_ = std::move(source);
  }
  // Runs the program until it terminates; returns its exit code (0 if it just returns).
  int Run(std::function<void(Pc&)> program);
  // Lets machine time run to `time` as an idle program would: events run at their times and
  // interrupts are taken (when enabled) as they come.
  void RunUntil(MachineTime time);

  // --- Inspection (tests, the host) ---
  Clock& clock() { return clock_; }
  DebugLog& debug_log() { return log_; }
  PicPair& pics() { return pics_; }
  Pit8254& pit() { return pit_; }
  Dma8237& dma_controller(int index) { return index == 0 ? dma1_ : dma2_; }
  Rtc& rtc() { return rtc_; }
  MouseDriver& mouse() { return mouse_; }
  KeyboardBuffer& keyboard_buffer() { return keyboard_buffer_; }
  DosFileSystem& dos() { return *dos_; }
  // The latest DOS file service that failed or wrote less than it was given, in words for
  // the host's message ("cannot write checks\check001\03151200.wav: No space left on
  // device"); empty when none has. Misses the program expects (a probe that finds no file)
  // show here too, so it names the cause of a file error only when read at that error.
  const std::string& last_dos_failure() const { return last_dos_failure_; }
  int interrupt_depth() const { return interrupt_depth_; }

  // --- Pc: processor ---
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  // CLI. Interrupts that came due while the flag was set are taken first, as the processor
  // takes them at an instruction boundary before the CLI: after a long computation without
  // Pc calls, the BIOS tick must not wait behind the CLI of a timer reading.
  void DisableInterrupts() override {
    if (interrupts_enabled_) Service(0);
    interrupts_enabled_ = false;
  }
  void EnableInterrupts() override;
  bool InterruptsEnabled() const override { return interrupts_enabled_; }
  void Idle() override { IdleRound(false); }
  void IdleNotEndedByTick() override { IdleRound(true); }
  bool HasCpuid() override { return cpu_.has_cpuid; }
  uint32_t CpuidFeatures() override { return cpu_.Features(); }

  // --- Pc: memory ---
  uint8_t ReadByte(uint32_t physical) override { return memory_.Read(physical); }
  void WriteByte(uint32_t physical, uint8_t value) override { memory_.Write(physical, value); }
  void ReadWriteRun(uint32_t from, uint32_t to, int32_t stride, uint32_t count,
                    uint8_t value) override {
    memory_.ReadWriteRun(from, to, stride, count, value);
  }
  std::span<uint8_t> Ram(uint32_t physical, std::size_t length) override {
    return memory_.Ram(physical, length);
  }

  // --- Pc: DOS ---
  uint16_t ProgramSegment() override { return kProgramSegment; }
  FarPointer GetVector(uint8_t vector) override;
  void SetVector(uint8_t vector, FarPointer handler) override;
  FarPointer RegisterHandler(InterruptHandler handler) override;
  DosStatus MakeDirectory(std::string_view path) override;
  DosStatus RemoveDirectory(std::string_view path) override;
  DosResult<uint16_t> CreateFile(std::string_view path, uint8_t attributes) override;
  DosResult<uint16_t> OpenFile(std::string_view path, DosOpenMode mode) override;
  DosResult<uint16_t> ReadFile(uint16_t handle, std::span<uint8_t> destination) override;
  DosResult<uint16_t> WriteFile(uint16_t handle, std::span<const uint8_t> source) override;
  DosResult<uint32_t> SeekFile(uint16_t handle, int32_t offset, DosSeekOrigin origin) override;
  DosStatus CloseFile(uint16_t handle) override;
  DosStatus DeleteFile(std::string_view path) override;
  DosResult<std::string> FindFirst(std::string_view pattern, uint8_t attributes) override;
  DosResult<std::string> FindNext() override;
  [[noreturn]] void Terminate(uint8_t exit_code) override;

  // --- Pc: video BIOS (forwarded; nothing happens until a video adapter is attached) ---
  void SetVideoMode(uint8_t mode) override;
  void LoadGraphicsFont(std::span<const uint8_t> glyphs, uint8_t bytes_per_char,
                        uint8_t rows) override;
  void SetCursor(uint8_t row, uint8_t column) override;
  void WriteCharacter(uint8_t character, uint8_t colour, uint16_t count) override;
  void Teletype(uint8_t character, uint8_t colour) override;
  void WriteString(uint8_t row, uint8_t column, uint8_t colour, std::string_view text) override;
  void WritePixel(uint16_t x, uint16_t y, uint8_t colour) override;
  uint8_t ReadPixel(uint16_t x, uint16_t y) override;

  // --- Pc: keyboard, clock, wait ---
  std::optional<uint16_t> PeekKey() override;
  std::optional<RtcTime> ReadRtcTime() override;
  std::optional<RtcDate> ReadRtcDate() override;
  // Waits that long in machine time. As the BIOS service does, it waits with interrupts
  // enabled and restores the caller's flag afterwards.
  void Wait(uint32_t microseconds) override;

  // --- Pc: mouse driver ---
  uint16_t MouseReset() override;
  void MouseShow() override;
  void MouseHide() override;
  void MouseSetPosition(uint16_t x, uint16_t y) override;
  void MouseSetGraphicsPointer(int16_t hot_x, int16_t hot_y,
                               std::span<const uint16_t, 32> masks) override;
  void MouseSetEventHandler(uint16_t event_mask, MouseEventHandler handler) override;

  // --- Pc and HostInput: the host ---
  bool QuitRequested() override;
  // HostInput calls come from the host poll or from scheduled events, on the machine's
  // thread; RequestQuit may also come from a signal handler or another thread.
  void KeyPressed(uint16_t bios_key) override;
  void MouseState(uint16_t x, uint16_t y, uint16_t buttons) override;
  void RequestQuit() override { quit_requested_.store(true); }
  // The card's input has ended (the end of an input file).
  bool InputEnded() override;
  std::size_t CaptureLookahead(std::span<int16_t> out) override;
  void EndOfInput();

 private:
  // A Pc call's entry: charges its bus cycles, runs due events, polls the host when due
  // and takes interrupts. Returns whether an interrupt was taken.
  bool Service(int bus_cycles);
  // Takes the pending interrupts, if enabled. (Inline: mostly nothing is pending, and one
  // look at the controllers says so.)
  bool DeliverInterrupts() {
    if (!interrupts_enabled_ || pics_.PendingLine() < 0) return false;
    return DeliverPendingInterrupts();
  }
  bool DeliverPendingInterrupts();
  void CallVector(uint8_t vector);
  // Runs the host poll when it is due; true when it ran.
  bool PollHostAt(MachineTime host_now, bool always);
  void PollHost(bool always);
  void InstallBiosHandlers();
  void WritePsp();
  static constexpr MachineTime kForever = std::numeric_limits<MachineTime>::max();  // no bound
  // One round of an idle wait; `tick_may_wait` as NextWake takes it.
  void IdleRound(bool tick_may_wait);
  // Lets machine time reach `until` (or the next event before it, NextWake's), then runs
  // what is due.
  void WaitForEvents(MachineTime until, bool tick_may_wait = false);
  // The time of the next event a wait wakes for. With `tick_may_wait` (nothing the next
  // timer tick does can end the wait) in live time, while the timer's vector is the BIOS's
  // own (its handler only counts), that tick is left to the next wake-up for something
  // else: then the next other event or, at the latest, halfway to the tick after it, and
  // `run_limit` becomes the last time events may run at on waking, before that next tick
  // (two ticks run at once would be one interrupt request).
  std::optional<MachineTime> NextWake(bool tick_may_wait, MachineTime& run_limit);
  // Runs the events due after a wait that woke at `run_limit` or later (NextWake).
  void RunDueAfterWake(MachineTime run_limit);
  // Live time: sleeps towards `until` (no further than the next event, the host's own due
  // time and how long the host can go unpolled). The host is polled first, and the sleep
  // left out when that brought a quit request or an interrupt; polled again when host
  // input ended the sleep early.
  void SleepLive(MachineTime until);

  MachineConfig config_;
  DebugLog log_;
  Clock clock_;
  EventQueue events_;
  PhysicalMemory memory_;
  PortBus bus_;
  Pic8259 master_pic_;
  Pic8259 slave_pic_;
  PicPair pics_;
  Dma8237 dma1_;
  Dma8237 dma2_;
  DmaPageRegisters dma_pages_;
  Pit8254 pit_;
  Rtc rtc_;
  CpuModel cpu_;
  Keyboard keyboard_;
  MouseDriver mouse_;
  BiosDataArea bios_data_;
  KeyboardBuffer keyboard_buffer_;
  InterruptVectorTable vectors_;
  HandlerRegistry handlers_;
  FarPointer bios_timer_handler_{};  // the BIOS's handler of the timer's interrupt
  std::unique_ptr<DosFileSystem> dos_;
  // The paths of the open DOS handles, for the failure note.
  std::array<std::string, kFileHandleCount> handle_paths_{};
  std::string last_dos_failure_;
  void NoteDosFailure(std::string_view operation, std::string_view path, uint16_t error,
                      int host_errno, std::string_view detail = {});
  std::string_view HandlePath(uint16_t handle) const;
  void NoteHandle(uint16_t handle, std::string_view path);
  VideoServices* video_ = nullptr;

  bool interrupts_enabled_ = true;
  void NotePortPoll(uint16_t port, uint8_t value);
  int interrupt_depth_ = 0;
  uint16_t poll_port_ = 0;
  uint16_t timed_port_ = 0;
  NextPortChange timed_port_next_change_;
  uint8_t poll_value_ = 0;
  int poll_rounds_ = 0;
  std::function<void()> host_poll_;
  bool host_input_wakes_ = false;
  std::optional<MachineTime> host_poll_due_;  // host time the poll asked to run again at
  bool in_host_poll_ = false;
  MachineTime last_host_poll_ = 0;
  std::atomic<bool> quit_requested_ = false;
  bool input_ended_ = false;
  CaptureLookaheadSource capture_lookahead_;
};

}  // namespace sonotrace::platform
