// The machine's services: the command tail, DOS forwarding and termination, the keyboard
// ring through the host, the clock, CPUID, the video forwarding and the host hooks.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/test_machine.h"

namespace sonotrace::platform {
namespace {

using test_support::TestMachine;
using test_support::TestMachineConfig;

TEST(MachinePsp, CommandTailAtOffset80) {
  MachineConfig config = TestMachineConfig();
  config.command_tail = " /i /p3,7";
  TestMachine tm(config);
  Machine& m = tm.machine();
  // A segment counts 16-byte paragraphs, so shifting by 4 gives the physical address.
  const uint32_t psp = static_cast<uint32_t>(m.ProgramSegment()) << 4;
  // The length byte counts the nine characters but not the carriage return that follows them at
  // 0x8A.
  EXPECT_EQ(m.ReadByte(psp + 0x80), 9);
  std::string tail;
  for (int i = 0; i < 9; ++i) tail += static_cast<char>(m.ReadByte(psp + 0x81 + i));
  EXPECT_EQ(tail, " /i /p3,7");
  EXPECT_EQ(m.ReadByte(psp + 0x81 + 9), 0x0D);
}

// The tail has 128 bytes, from 0x80 to 0xFF. The length byte and the closing carriage return take
// two of them, so 126 characters just fit and 127 do not.
TEST(MachinePsp, TailThatDosCannotHoldIsRefused) {
  MachineConfig config = TestMachineConfig();
  config.command_tail = std::string(127, 'a');
  EXPECT_THROW(TestMachine{config}, std::invalid_argument);
  config.command_tail = " /i\r/a";  // a carriage return would end the tail early
  EXPECT_THROW(TestMachine{config}, std::invalid_argument);
  config.command_tail = std::string(126, 'a');
  EXPECT_NO_THROW(TestMachine{config});
}

TEST(MachineDos, FileServicesReachTheCurrentDirectory) {
  TestMachine tm;
  Machine& m = tm.machine();
  ASSERT_TRUE(m.MakeDirectory("patterns").ok());
  const DosResult<uint16_t> created = m.CreateFile("patterns\\patt001.wav", kAttrNormal);
  ASSERT_TRUE(created.ok());
  const std::vector<uint8_t> data = {1, 2, 3, 4, 5};
  EXPECT_EQ(m.WriteFile(created.value, data).value, 5);
  EXPECT_TRUE(m.CloseFile(created.value).ok());
  // Reading the file through the host after the close proves that the data left the machine and
  // that the DOS path maps into the test's directory.
  std::ifstream host(tm.directory() / "patterns" / "patt001.wav", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(host)), {});
  EXPECT_EQ(bytes.size(), 5u);

  const DosResult<uint16_t> opened = m.OpenFile("patterns\\patt001.wav", DosOpenMode::kRead);
  ASSERT_TRUE(opened.ok());
  // A seek returns the new position from the start, so seeking to the end gives the file's size.
  EXPECT_EQ(m.SeekFile(opened.value, 0, DosSeekOrigin::kEnd).value, 5u);
  EXPECT_EQ(m.SeekFile(opened.value, 2, DosSeekOrigin::kStart).value, 2u);
  std::vector<uint8_t> back(8);
  // From position 2 only three of the five bytes remain. A read past the end returns the short
  // count instead of an error, and the first byte read is data[2].
  EXPECT_EQ(m.ReadFile(opened.value, back).value, 3);
  EXPECT_EQ(back[0], 3);
  EXPECT_TRUE(m.CloseFile(opened.value).ok());
  // Opening the existing file for reading does not count as a create.
  EXPECT_EQ(m.dos().OperationCount(DosOperation::kCreate), 1u);
}

TEST(MachineRun, TerminateEndsTheProgramWithItsCode) {
  TestMachine tm;
  bool after = false;
  const int code = tm->Run([&](Pc& pc) {
    pc.Terminate(7);
    // Terminate must not return to its caller, so this line is never reached.
    after = true;
  });
  EXPECT_EQ(code, 7);
  EXPECT_FALSE(after);
}

// The handler is entered with the interrupt flag clear and a depth of 1. Terminate leaves it
// without a normal return, so the unwinding itself has to bring the depth back to 0 and set the
// flag again.
TEST(MachineRun, TerminateInsideAHandlerUnwindsAndRestoresTheFlag) {
  TestMachine tm;
  Machine& m = tm.machine();
  const int code = m.Run([&](Pc& pc) {
    pc.SetVector(0x0D, pc.RegisterHandler([&] { pc.Terminate(3); }));
    pc.Out(0x21, pc.In(0x21) & ~0x20);
    m.Irq(5).Raise();
    pc.Idle();
  });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(m.interrupt_depth(), 0);
  EXPECT_TRUE(m.InterruptsEnabled());
}

TEST(MachineKeyboard, HostKeysReachTheRingThroughTheKeyboardInterrupt) {
  TestMachine tm;
  Machine& m = tm.machine();
  EXPECT_FALSE(m.PeekKey().has_value());
  m.DisableInterrupts();
  // The key has to wait outside the ring, because it is the keyboard interrupt that stores it
  // there.
  m.KeyPressed(0x011B);
  m.Idle();
  EXPECT_EQ(m.ReadWord(kBiosKeyboardHead), m.ReadWord(kBiosKeyboardTail))
      << "no key enters the ring while interrupts are off";
  // The waiting interrupt is taken here, so the key can be peeked at once.
  m.EnableInterrupts();
  ASSERT_EQ(m.PeekKey(), std::optional<uint16_t>(0x011B));
  EXPECT_EQ(m.PeekKey(), std::optional<uint16_t>(0x011B)) << "peek leaves the key";
  // The program empties the ring by setting the tail to the head.
  m.WriteWord(kBiosKeyboardTail, m.ReadWord(kBiosKeyboardHead));
  EXPECT_FALSE(m.PeekKey().has_value());
}

TEST(MachineKeyboard, SeveralKeysAtOnceAllArriveInOrder) {
  TestMachine tm;
  Machine& m = tm.machine();
  for (uint16_t key : {0x1E61, 0x3062, 0x2E63}) m.KeyPressed(key);
  // All three keys are pending before this single call, which must deliver an interrupt for each
  // of them and not merge them into one.
  m.Idle();
  std::vector<uint16_t> got;
  while (auto key = m.keyboard_buffer().Pop()) got.push_back(*key);
  EXPECT_EQ(got, (std::vector<uint16_t>{0x1E61, 0x3062, 0x2E63}));
}

TEST(MachineBiosData, VirtualDmaServicesBitFollowsTheConfiguration) {
  for (bool present : {false, true}) {
    MachineConfig config = TestMachineConfig();
    config.virtual_dma_services = present;
    TestMachine tm(config);
    EXPECT_EQ((tm->ReadByte(kBiosVdsFlags) & 0x20) != 0, present);
  }
}

TEST(MachineCpu, CpuidAndMmxFollowTheConfiguration) {
  struct Case {
    bool cpuid;
    bool mmx;
    bool expect_mmx;
  };
  // Without CPUID the program has no way to ask for MMX, so the third case checks only HasCpuid
  // and never reads the feature bits.
  for (const Case c :
       {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
    MachineConfig config = TestMachineConfig();
    config.has_cpuid = c.cpuid;
    config.has_mmx = c.mmx;
    TestMachine tm(config);
    EXPECT_EQ(tm->HasCpuid(), c.cpuid);
    if (tm->HasCpuid()) {
      // Bit 23 of the CPUID feature flags reports MMX.
      EXPECT_EQ((tm->CpuidFeatures() >> 23) & 1, c.expect_mmx ? 1u : 0u);
    }
  }
}

TEST(MachineHost, QuitRequestIsSeenByTheProgram) {
  TestMachine tm;
  EXPECT_FALSE(tm->QuitRequested());
  tm->RequestQuit();
  EXPECT_TRUE(tm->QuitRequested());
}

TEST(MachineHost, PollRunsFromIdleAndIsRateLimitedElsewhere) {
  TestMachine tm;
  Machine& m = tm.machine();
  int polls = 0;
  m.SetHostPoll([&] {
    ++polls;
    // KeyPressed is called here from inside Idle, so the machine must accept input while it is
    // running the poll.
    m.KeyPressed(0x1C0D);  // the host may hand input over from its poll
  });
  m.Idle();
  EXPECT_EQ(polls, 1);
  // Outside Idle the polls are limited by host time, not by machine time or by the number of port
  // accesses.
  for (int i = 0; i < 1000; ++i) m.In(0x21);
  // A thousand port reads take far less than 5 ms of host time on any machine we run on;
  // allow a few polls in case the host is slow.
  EXPECT_LT(polls, 10);
  // Later polls may have queued more keys, but they are all the same word, so the front of the
  // ring is known however many polls ran.
  EXPECT_EQ(m.PeekKey(), std::optional<uint16_t>(0x1C0D));
}

TEST(MachineMemory, UnmappedPortReadsFloatingBusAndIsLogged) {
  TestMachine tm;
  Machine& m = tm.machine();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m.In(0x24E), 0xFF);
  // Count adds up every read, while the repeated message is stored only once.
  EXPECT_EQ(m.debug_log().Count("read of unmapped port 0x24E"), 3u);
  EXPECT_EQ(m.debug_log().messages().size(), 1u);
}

// Records mode changes and strings only; the other drawing calls do nothing. ReadPixel answers
// with the low four bits of x, so a test can tell that its argument came through.
class RecordingVideo : public VideoServices {
 public:
  void SetVideoMode(uint8_t mode) override { calls.push_back("mode " + std::to_string(mode)); }
  void LoadGraphicsFont(std::span<const uint8_t>, uint8_t, uint8_t) override {}
  void SetCursor(uint8_t, uint8_t) override {}
  void WriteCharacter(uint8_t, uint8_t, uint16_t) override {}
  void Teletype(uint8_t, uint8_t) override {}
  void WriteString(uint8_t row, uint8_t column, uint8_t, std::string_view text) override {
    calls.push_back(std::to_string(row) + "," + std::to_string(column) + " " + std::string(text));
  }
  void WritePixel(uint16_t, uint16_t, uint8_t) override {}
  uint8_t ReadPixel(uint16_t x, uint16_t) override { return static_cast<uint8_t>(x & 15); }
  std::vector<std::string> calls;
};

TEST(MachineVideo, ServicesReachTheAttachedAdapterOnly) {
  TestMachine tm;
  Machine& m = tm.machine();
  // This call must not turn up later: the adapter attached below starts its record with mode 18.
  m.SetVideoMode(3);  // nothing attached: nothing happens
  EXPECT_EQ(m.ReadPixel(5, 5), 0);
  RecordingVideo video;
  m.SetVideoServices(&video);
  m.SetVideoMode(0x12);
  m.WriteString(1, 21, 7, "Sonotrace");
  EXPECT_EQ(m.ReadPixel(13, 0), 13);
  // Modes are recorded in decimal, so 0x12 appears as 18. The string's attribute, 7, is not
  // recorded.
  EXPECT_EQ(video.calls, (std::vector<std::string>{"mode 18", "1,21 Sonotrace"}));
}

}  // namespace
}  // namespace sonotrace::platform
