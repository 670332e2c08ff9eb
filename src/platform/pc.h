// The PC as the program sees it: the processor's port and memory accesses, the interrupt
// flag, and the DOS, BIOS and mouse-driver services. This is the only platform header the
// program includes; the machine (machine.h) implements it.
//
// Interrupts are taken at defined points: every call made here while the interrupt flag is
// set first runs the machine's due events and delivers pending, unmasked interrupts by
// calling the handler installed on the interrupt's vector. A handler is entered with the
// flag clear, as the processor enters it; when it returns the flag is restored (IRET).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sonotrace::platform {

// A real-mode segment:offset address, as stored in the interrupt vector table.
struct FarPointer {
  uint16_t segment = 0;
  uint16_t offset = 0;
  friend bool operator==(const FarPointer&, const FarPointer&) = default;
};

// Program code that runs as an interrupt handler.
using InterruptHandler = std::function<void()>;

// Mouse driver event bits: the mask of service 0x0C and the first handler argument.
enum MouseEventBits : uint16_t {
  kMouseMoved = 0x01,
  kMouseLeftPressed = 0x02,
  kMouseLeftReleased = 0x04,
  kMouseRightPressed = 0x08,
  kMouseRightReleased = 0x10,
};
// Called by the mouse driver with the event bits, the button state and the pointer position
// (x 0..639, y 0..479).
using MouseEventHandler =
    std::function<void(uint16_t events, uint16_t buttons, uint16_t x, uint16_t y)>;

// DOS error numbers that the services report.
enum DosError : uint16_t {
  kDosNoError = 0,
  kDosInvalidFunction = 1,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosCurrentDirectory = 16,
  kDosNoMoreFiles = 18,
  kDosWriteFault = 29,
  kDosReadFault = 30,
  kDosGeneralFailure = 31,
};

// DOS file attributes (create, find first).
enum DosAttributes : uint8_t {
  kAttrNormal = 0x00,
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

enum class DosOpenMode : uint8_t { kRead = 0, kWrite = 1, kReadWrite = 2 };
enum class DosSeekOrigin : uint8_t { kStart = 0, kCurrent = 1, kEnd = 2 };

// A DOS service result: the carry flag and error number beside the value.
template <typename T>
struct DosResult {
  uint16_t error = kDosNoError;
  T value{};
  bool ok() const { return error == kDosNoError; }
};
struct DosStatus {
  uint16_t error = kDosNoError;
  bool ok() const { return error == kDosNoError; }
};

// BIOS real-time clock readings, packed BCD as the BIOS gives them.
struct RtcTime {
  uint8_t hours_bcd = 0;
  uint8_t minutes_bcd = 0;
  uint8_t seconds_bcd = 0;
};
struct RtcDate {
  uint8_t century_bcd = 0;
  uint8_t year_bcd = 0;
  uint8_t month_bcd = 0;
  uint8_t day_bcd = 0;
};

// BIOS data area fields the program reads or writes directly (physical addresses).
inline constexpr uint32_t kBiosKeyboardHead = 0x041A;
inline constexpr uint32_t kBiosKeyboardTail = 0x041C;
inline constexpr uint32_t kBiosKeyboardBuffer = 0x041E;
inline constexpr uint32_t kBiosTickCount = 0x046C;
inline constexpr uint32_t kBiosVdsFlags = 0x047B;  // bit 5: virtual DMA services present

// Thrown by Terminate: program termination unwinds to the code that started the program.
struct ProgramTermination {
  uint8_t exit_code = 0;
};

class Pc {
 public:
  virtual ~Pc() = default;

  // --- Processor ---
  virtual uint8_t In(uint16_t port) = 0;
  virtual void Out(uint16_t port, uint8_t value) = 0;
  virtual void DisableInterrupts() = 0;  // CLI
  virtual void EnableInterrupts() = 0;   // STI: pending interrupts are taken at once
  virtual bool InterruptsEnabled() const = 0;
  // One round of a wait loop: with interrupts enabled, waits for the next due event
  // (sleeping with live input, jumping ahead with file input) and takes its interrupts.
  virtual void Idle() = 0;
  // Idle, in a wait loop that the next timer tick alone cannot end (one that counts ticks
  // towards a bound that tick does not reach): the PC need not wake for that tick, and may
  // take it, in its order, when the wait wakes for something else, before the tick after it.
  virtual void IdleNotEndedByTick() { Idle(); }
  // Whether bit 21 of the flags register can be toggled, that is, CPUID exists.
  virtual bool HasCpuid() = 0;
  // CPUID function 1: the feature flags in EDX (bit 23: MMX). Only valid with HasCpuid().
  virtual uint32_t CpuidFeatures() = 0;

  // --- Memory (physical addresses below 1 MiB; the VGA window at A0000 included) ---
  virtual uint8_t ReadByte(uint32_t physical) = 0;
  virtual void WriteByte(uint32_t physical, uint8_t value) = 0;
  uint16_t ReadWord(uint32_t physical) {
    return static_cast<uint16_t>(ReadByte(physical) | (ReadByte(physical + 1) << 8));
  }
  void WriteWord(uint32_t physical, uint16_t value) {
    WriteByte(physical, static_cast<uint8_t>(value));
    WriteByte(physical + 1, static_cast<uint8_t>(value >> 8));
  }
  // A run down (or, with a negative stride, up) a column in one call, for i = 0 .. count - 1:
  // ReadByte(from + i * stride), which loads the VGA latches, then WriteByte(to + i * stride,
  // value). Exactly what those calls would do, in that order; the diagrams draw (from == to)
  // and copy (write mode 1) their columns with it.
  virtual void ReadWriteRun(uint32_t from, uint32_t to, int32_t stride, uint32_t count,
                            uint8_t value) = 0;
  // Direct access to ordinary RAM (never the VGA window), for the buffers the program keeps
  // in conventional memory: DMA buffers, the input ring, the comparison work area.
  virtual std::span<uint8_t> Ram(uint32_t physical, std::size_t length) = 0;

  // --- DOS ---
  // The program segment prefix; its command tail (length byte, characters, CR) is at 0x80.
  virtual uint16_t ProgramSegment() = 0;
  virtual FarPointer GetVector(uint8_t vector) = 0;
  virtual void SetVector(uint8_t vector, FarPointer handler) = 0;
  // Gives a handler of the program its code address, for SetVector. Called once per handler.
  virtual FarPointer RegisterHandler(InterruptHandler handler) = 0;
  // Paths are DOS paths in code page 866 bytes, with backslashes, relative to the current
  // directory.
  virtual DosStatus MakeDirectory(std::string_view path) = 0;
  virtual DosStatus RemoveDirectory(std::string_view path) = 0;
  virtual DosResult<uint16_t> CreateFile(std::string_view path, uint8_t attributes) = 0;
  virtual DosResult<uint16_t> OpenFile(std::string_view path, DosOpenMode mode) = 0;
  // The number of bytes read; fewer than asked at the end of the file.
  virtual DosResult<uint16_t> ReadFile(uint16_t handle, std::span<uint8_t> destination) = 0;
  // The number of bytes written; the caller treats any other count than asked as failure.
  virtual DosResult<uint16_t> WriteFile(uint16_t handle, std::span<const uint8_t> source) = 0;
  // The new position from the start of the file.
  virtual DosResult<uint32_t> SeekFile(uint16_t handle, int32_t offset, DosSeekOrigin origin) = 0;
  virtual DosStatus CloseFile(uint16_t handle) = 0;
  virtual DosStatus DeleteFile(std::string_view path) = 0;
  // The name (8.3, no directory) of the first or next matching entry; kDosNoMoreFiles (or
  // kDosFileNotFound, kDosPathNotFound) when there is none.
  virtual DosResult<std::string> FindFirst(std::string_view pattern, uint8_t attributes) = 0;
  virtual DosResult<std::string> FindNext() = 0;
  // Ends the program with an exit code; throws ProgramTermination.
  [[noreturn]] virtual void Terminate(uint8_t exit_code) = 0;

  // --- Video BIOS (interrupt 0x10) ---
  virtual void SetVideoMode(uint8_t mode) = 0;  // 0x03 or 0x12; clears the screen
  // Service 0x11, function 0x21: a graphics font of bytes_per_char rows per glyph, for
  // `rows` character rows.
  virtual void LoadGraphicsFont(std::span<const uint8_t> glyphs, uint8_t bytes_per_char,
                                uint8_t rows) = 0;
  virtual void SetCursor(uint8_t row, uint8_t column) = 0;
  // Service 0x09: character and colour `count` times from the cursor; the cursor stays. In
  // graphics mode colour bit 7 combines the glyph with the screen by exclusive or.
  virtual void WriteCharacter(uint8_t character, uint8_t colour, uint16_t count) = 0;
  // Service 0x0E: carriage return, line feed and backspace act as on a terminal.
  virtual void Teletype(uint8_t character, uint8_t colour) = 0;
  // Service 0x13, mode 0: one colour for the text, the cursor does not move.
  virtual void WriteString(uint8_t row, uint8_t column, uint8_t colour, std::string_view text) = 0;
  virtual void WritePixel(uint16_t x, uint16_t y, uint8_t colour) = 0;
  virtual uint8_t ReadPixel(uint16_t x, uint16_t y) = 0;

  // --- Keyboard, clock and wait services ---
  // Keyboard service 0x01: the waiting key's word (scan code high, character low), which
  // stays in the buffer; nothing when the buffer is empty.
  virtual std::optional<uint16_t> PeekKey() = 0;
  // Clock services 0x02 and 0x04; nothing while the clock is updating (the caller retries).
  virtual std::optional<RtcTime> ReadRtcTime() = 0;
  virtual std::optional<RtcDate> ReadRtcDate() = 0;
  // Service 0x86 of interrupt 0x15: returns after about that time.
  virtual void Wait(uint32_t microseconds) = 0;

  // --- Mouse driver (interrupt 0x33) ---
  virtual uint16_t MouseReset() = 0;  // 0 when no driver is present
  virtual void MouseShow() = 0;
  virtual void MouseHide() = 0;
  virtual void MouseSetPosition(uint16_t x, uint16_t y) = 0;
  // Service 0x09: hot spot, then 16 rows of screen mask followed by 16 rows of cursor mask.
  virtual void MouseSetGraphicsPointer(int16_t hot_x, int16_t hot_y,
                                       std::span<const uint16_t, 32> masks) = 0;
  // Service 0x0C; a mask of 0 removes the handler.
  virtual void MouseSetEventHandler(uint16_t event_mask, MouseEventHandler handler) = 0;

  // --- The host ---
  // A quit request is pending (window closed, SIGINT or SIGTERM, the end of an input file in
  // a headless run).
  // The program takes it where it peeks keys, as its user's own way out.
  virtual bool QuitRequested() = 0;
  // The card's input has ended (an input file is over); it stays silent from then on. In a
  // headless run this is a quit request as well; in a window only the comparison ends.
  virtual bool InputEnded() { return false; }
  // The samples of the card's running capture from the first of the block it is filling now
  // on, as far as they can be told now: those of a read input (a file, a pipe) with the mixer
  // as it is. Returns how many were put at the start of `out`; 0 for a live input, without a
  // capture, or when the host turned it off. A program that computes ahead from them must
  // check its result against what really comes: a mixer change or another path through the
  // card makes them wrong.
  virtual std::size_t CaptureLookahead(std::span<int16_t> /*out*/) { return 0; }
};

}  // namespace sonotrace::platform
