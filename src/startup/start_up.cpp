// The program's entry: the title, the command line, the hardware report, the saves that the
// exits restore, the pattern catalogue, and then the immediate comparison or the voice test
// and the main screen.
#include "startup/start_up.h"

#include <optional>
#include <string_view>

#include "audio/audio_handlers.h"
#include "audio/capture.h"
#include "audio/card_access.h"
#include "audio/card_resources.h"
#include "audio/playback.h"
#include "engine/benchmark.h"
#include "library/pattern_library.h"
#include "library/pattern_sets.h"
#include "program/program_observer.h"
#include "screens/exits.h"
#include "startup/command_line.h"
#include "ui/graphics_screen.h"
#include "ui/keyboard.h"
#include "ui/mouse.h"
#include "ui/text.h"
#include "ui/text_screen.h"
#include "ui/vga_registers.h"

namespace sonotrace {
namespace {

// Text-mode attribute: bit 7 (0x80) makes the cell blink, and the low bits 0x0C are the same light
// red as kColourLightRed.
constexpr uint8_t kBlinkingLightRed = 0x8C;

constexpr uint32_t kCpuidMmxBit = 1u << 23;
constexpr uint8_t kVdsPresentBit = 1 << 5;

// Base ports searched in order for a DSP that answers its reset.
constexpr uint16_t kBasePorts[] = {0x220, 0x240, 0x260, 0x280};

// The voice test's waits, in BIOS ticks (about 18.2 a second).
constexpr uint16_t kFirstPauseTicks = 36;
// 72 / 18.2 is about 4 s between two playings, against about 2 s before the first.
constexpr uint16_t kRepeatPauseTicks = 72;

constexpr std::string_view kNotConfigured = "Not Detect - Sound Card was not configured before !";

void PrintLineBreak(Program& program) {
  PutChar(program, '\r');
  PutChar(program, '\n');
}

void ShowTitle(Program& program) {
  platform::Pc& pc = program.pc;
  pc.SetVideoMode(vga::kTextMode);
  pc.WriteString(1, 21, kColourGrey, "Sonotrace  v5.5");
  pc.WriteString(2, 7, kColourGrey, "Recognises stored sounds in a live or recorded audio signal.");
  pc.WriteString(3, 17, kColourGrey, "Sound Blaster 16 compatibility is requested !");
  // Writes the name again over the same cells (columns 21 to 31) in white, so only the version
  // from column 32 on stays grey. It has to follow the full grey line.
  pc.WriteString(1, 21, kColourWhite, "Sonotrace  ");
}

void DetectMouse(Program& program) {
  PrintAt(program, 6, 1, "Detect:         Mouse = ");
  program.hardware.mouse_present = program.pc.MouseReset() != 0 ? 0xFF : 0;
  PrintText(program, program.hardware.mouse_present ? "Present" : "Not Present");
}

void DetectMmx(Program& program) {
  PrintAt(program, 7, 11, "MMX support = ");
  platform::Pc& pc = program.pc;
  // HasCpuid is tested first because older processors lack the CPUID instruction; the short
  // circuit then skips CpuidFeatures.
  program.hardware.mmx_present =
      (pc.HasCpuid() && (pc.CpuidFeatures() & kCpuidMmxBit) != 0) ? 1 : 0;
  PrintText(program, program.hardware.mmx_present ? "Present" : "Not Present");
}

// Each candidate goes into base_port before the reset, since ResetDsp receives nothing but the
// program. The first port that answers stays there for all later card access. If none answers, the
// program ends through EarlyExit, as the vector and mixer are not saved yet.
void FindCard(Program& program) {
  for (uint16_t base : kBasePorts) {
    program.hardware.base_port = base;
    if (ResetDsp(program)) return;
  }
  PrintLineBreak(program);
  PrintText(program, "*** Failed to reset DSP: Sound Blaster 16 not detected !");
  PrintLineBreak(program);
  NoteStop(program, StopKind::kStop, "Failed to reset DSP: Sound Blaster 16 not detected !");
  EarlyExit(program);
}

// Accepts major version 4 or higher. When no version can be read, the fields keep their earlier
// values and the same test decides.
void CheckDspVersion(Program& program) {
  const std::optional<DspVersion> version = ReadDspVersion(program);
  if (version) {
    program.hardware.dsp_major = version->major;
    program.hardware.dsp_minor = version->minor;
  }
  if (program.hardware.dsp_major >= 4) return;
  PrintLineBreak(program);
  PrintText(program, "*** Sorry, you have early Sound Blaster card (DSP version ");
  PrintDspVersion(program);
  PrintText(program, ")");
  PrintLineBreak(program);
  PrintText(program, "*** Sound Blaster 16 compatible card must have DSP version 4.XX !");
  NoteStop(program, StopKind::kStop,
           "Sorry, you have early Sound Blaster card: Sound Blaster 16 compatible card must have "
           "DSP version 4.XX !");
  EarlyExit(program);
}

// Does not return, because EarlyExit ends the program; ReportCard relies on this when it reads its
// optionals right after the call. The text goes to the cursor, directly behind the label of the
// setting that could not be decoded.
void StopNotConfigured(Program& program) {
  PrintText(program, kNotConfigured);
  PrintLineBreak(program);
  NoteStop(program, StopKind::kStop, kNotConfigured);
  EarlyExit(program);
}

// Prints each label before reading its setting, so a refusal appears beside the item it concerns.
// It fills in irq_vector, which SaveWhatTheExitsRestore needs later.
void ReportCard(Program& program) {
  HardwareConfig& hardware = program.hardware;
  PrintAt(program, 8, 6, "Sound Blaster 16 = Present");
  PrintAt(program, 9, 11, "DSP version = ");
  PrintDspVersion(program);
  PrintAt(program, 10, 10, "Base Address = ");
  // In hexadecimal, so base port 0x220 shows as "220h".
  PrintHex(program, hardware.base_port, 3);
  PrintText(program, "h");

  PrintAt(program, 11, 19, "IRQ = ");
  const std::optional<IrqSetting> irq = DecodeIrqSetting(ReadMixer(program, 0x80));
  if (!irq) StopNotConfigured(program);
  hardware.irq_line = irq->line;
  hardware.irq_vector = irq->vector;
  PrintNumber(program, hardware.irq_line, 1, false);

  PrintAt(program, 12, 13, "DMA 8-bit = ");
  const std::optional<DmaSetting> dma = DecodeDmaSetting(ReadMixer(program, 0x81));
  if (!dma) StopNotConfigured(program);
  hardware.dma8_channel = dma->dma8_channel;
  hardware.dma16_channel = dma->dma16_channel;
  PrintHex(program, hardware.dma8_channel, 1);
  PrintAt(program, 13, 12, "DMA 16-bit = ");
  PrintHex(program, hardware.dma16_channel, 1);
}

// Mind the inverted flag: virtual_dma_absent is 1 when the services are missing. Their absence
// only brings a warning, and start-up goes on.
void ReportVirtualDma(Program& program) {
  PrintAt(program, 14, 2, "Virtual DMA Services = ");
  if ((program.pc.ReadByte(platform::kBiosVdsFlags) & kVdsPresentBit) != 0) {
    program.hardware.virtual_dma_absent = 0;
    PrintText(program, "Present");
    return;
  }
  program.hardware.virtual_dma_absent = 1;
  PrintText(program, "Not Present");
  PrintAt(program, 15, 1, "WARNING: It is nesesary to include these strings in CONFIG.SYS file:");
  PrintAt(program, 16, 21, "DEVICE=C:\\path\\HIMEM.SYS");
  PrintAt(program, 17, 21, "DEVICE=C:\\path\\EMM386.EXE D=48 NOEMS");
  // PrintAt writes in grey, so the colour is applied to the cells afterwards. These 8 cells are
  // "WARNING:" in columns 1 to 8.
  SetCellAttributes(program, 15, 1, 8, kBlinkingLightRed);
  // The 220 cells run on over three rows: 70 in row 15 (columns 10 to 79), 80 in row 16 and 70 in
  // row 17, which covers both DEVICE lines.
  SetCellAttributes(program, 15, 10, 220, kColourLightRed);
}

void ShowFooter(Program& program) {
  platform::Pc& pc = program.pc;
  pc.WriteString(20, 5, kColourGrey, "sonotrace home: https://sonotrace.example/");
  pc.WriteString(21, 39, kColourGrey, "mail: developers@sonotrace.example");
  pc.WriteString(24, 15, kColourWhite, "After hearing the voise Press any key, please");
  HideTextCursor(program);
}

// Marks the point from which FullExit is the proper way out, since it restores what is saved here.
// It must come after ReportCard, which finds the interrupt vector, and before StartUp calls
// ApplyMixerSettings.
void SaveWhatTheExitsRestore(Program& program) {
  platform::Pc& pc = program.pc;
  // Interrupts are off so that no handler can change the vector while it is being read.
  pc.DisableInterrupts();
  program.saved_card_vector = pc.GetVector(program.hardware.irq_vector);
  pc.EnableInterrupts();
  SaveMixer(program);
}

void InstallMouse(Program& program) {
  if (!program.hardware.mouse_present) return;
  // Pointer moved and left button pressed.
  constexpr uint16_t kEventMask = platform::kMouseMoved | platform::kMouseLeftPressed;
  program.pc.MouseSetEventHandler(kEventMask, BindMouseEventHandler(program));
  program.pc.MouseSetGraphicsPointer(0, 0, kPointerShape);
}

// Reached when the pattern list cannot be applied, or when an immediate comparison has no marked
// pattern. Both calls come before EnterGraphicsScreen, so the text screen is still in use, and
// after the saves, hence FullExit.
[[noreturn]] void MissingPatternsStop(Program& program) {
  ClearTextScreen(program);
  program.pc.WriteString(12, 20, kColourGrey, "The ordered Patterns file(s) do not exist.");
  program.pc.WriteString(13, 21, kColourGrey, "Check /pX,X,. option in command string.");
  NoteStop(program, StopKind::kMissingPatterns,
           "The ordered Patterns file(s) do not exist. Check /pX,X,. option in command string.");
  if (program.hardware.mouse_present) program.pc.MouseHide();
  WaitForKey(program);
  FullExit(program);
}

// True when the voice test should end: a key waits in the BIOS buffer, a click cleared
// WaitingForKey, or the host asked to quit.
bool VoiceTestInterrupted(Program& program) {
  // PeekKey leaves the key in the buffer, so later calls see it too; StartUp discards it after the
  // benchmark.
  return program.pc.PeekKey().has_value() || program.screen.waiting_for_key == 0 ||
         program.pc.QuitRequested();
}

uint16_t TickWord(Program& program) { return program.pc.ReadWord(platform::kBiosTickCount); }

// Waits until the BIOS tick word equals `target`; false when the test was interrupted.
bool WaitForTick(Program& program, uint16_t target) {
  while (TickWord(program) != target) {
    if (VoiceTestInterrupted(program)) return false;
    program.pc.Idle();
  }
  // Tests once more, so that a key or click arriving just as the target is reached still ends the
  // test.
  return !VoiceTestInterrupted(program);
}

// Pauses, then repeats the sample with a longer pause after each playing until something
// interrupts. waiting_for_key must be 1 beforehand, because a cleared flag is how a click is
// recognised.
void RunVoiceTest(Program& program) {
  program.screen.waiting_for_key = 1;
  if (program.observer != nullptr) program.observer->VoiceTestStarts();
  // The cast keeps the target within 16 bits, like the tick word itself: 65,530 + 36 becomes 30.
  if (!WaitForTick(program, static_cast<uint16_t>(TickWord(program) + kFirstPauseTicks))) {
    return;
  }
  for (;;) {
    PlayVoiceSample(program);
    while (program.capture.transfer_done == 0) {
      // A card that never ends the playback is noted for the exit text; the test ends.
      if (VoiceTestInterrupted(program) || TransferOverdue(program)) return;
      program.pc.Idle();
    }
    if (!WaitForTick(program, static_cast<uint16_t>(TickWord(program) + kRepeatPauseTicks))) {
      return;
    }
  }
}

}  // namespace

// The order matters: detection fills the hardware fields, the saves use them, and only then are
// mixer settings applied. The title comes first because the usage text of a bad command line
// belongs below it.
Phase StartUp(Program& program) {
  ShowTitle(program);
  ParseCommandLine(program);
  DetectMouse(program);
  DetectMmx(program);
  FindCard(program);
  CheckDspVersion(program);
  ReportCard(program);
  ReportVirtualDma(program);
  ShowFooter(program);
  RegisterAudioHandlers(program);
  SaveWhatTheExitsRestore(program);
  InstallMouse(program);
  ScanPatternLibrary(program);
  if (program.settings.compare_count != 0) {
    // A returned value means failure here; an empty optional lets start-up continue.
    if (ApplyPatternList(program).has_value()) MissingPatternsStop(program);
  }
  if (program.settings.immediate) {
    if (CountMarked(program) == 0) MissingPatternsStop(program);
    RunBenchmark(program);
    ResetDsp(program);
    ApplyMixerSettings(program);
    EnterGraphicsScreen(program);
    return Phase::kComparisonStart;
  }
  // Keys typed during detection would otherwise end the voice test at once, as it only peeks at
  // the buffer.
  EmptyKeyboardBuffer(program);
  ApplyMixerSettings(program);
  MuteInputMonitor(program);
  RunVoiceTest(program);
  // The test's wait is over: a click on the main screen is a click, not the end of a wait.
  program.screen.waiting_for_key = 0;
  RunBenchmark(program);
  // Drops the key that ended the voice test and any typed during the benchmark, so the main screen
  // does not take them as commands.
  EmptyKeyboardBuffer(program);
  return Phase::kMainScreen;
}

}  // namespace sonotrace
