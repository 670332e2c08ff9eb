// Port-level tests of the card access: what reaches the card's DSP and mixer, the DMA
// controllers and the interrupt controllers.
#include "audio/card_access.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio/card_fixture.h"

namespace sonotrace {
namespace {

using test_support::CardFixture;
using test_support::PortAccess;

// The switch bits for sources 0, 1 and 2 are 0x18, 0x06 and 0x01, and a source past the table,
// such as 7, takes the same bits as 2. Register 0x00 is in the list because the reset write
// carries the same byte as the three switch registers 0x3C to 0x3E.
TEST(ApplyMixerSettings, SourceSelectsSwitchBits) {
  struct Case {
    uint8_t source;
    uint8_t bits;
  };
  for (const Case c : {Case{0, 0x18}, Case{1, 0x06}, Case{2, 0x01}, Case{7, 0x01}}) {
    CardFixture f;
    f.program.settings.source = c.source;
    ApplyMixerSettings(f.program);
    for (const uint8_t reg : {0x00, 0x3C, 0x3D, 0x3E}) {
      EXPECT_EQ(f.card.mixer[reg], c.bits) << "source " << int{c.source} << " reg " << int{reg};
    }
  }
}

// A level sits in the top five bits of its register, so the byte is (level % 32) * 8. Level 22
// gives 176 = 0xB0, 31 gives 0xF8, and 33 wraps to 1 and gives 0x08. The input and output levels
// differ in most cases, so swapping them shows.
TEST(ApplyMixerSettings, LevelsGoToAllInputsAndMaster) {
  struct Case {
    uint8_t input;
    uint8_t output;
    uint8_t input_register;
    uint8_t output_register;
  };
  // 22 is the default; 31 the top; the level is taken modulo 32.
  for (const Case c : {Case{22, 22, 0xB0, 0xB0}, Case{31, 0, 0xF8, 0x00}, Case{0, 31, 0x00, 0xF8},
                       Case{33, 54, 0x08, 0xB0}}) {
    CardFixture f;
    f.program.settings.input_volume = c.input;
    f.program.settings.output_volume = c.output;
    ApplyMixerSettings(f.program);
    for (const uint8_t reg : {0x36, 0x37, 0x38, 0x39, 0x3A}) {
      EXPECT_EQ(f.card.mixer[reg], c.input_register)
          << "in " << int{c.input} << " reg " << int{reg};
    }
    for (const uint8_t reg : {0x30, 0x31}) {
      EXPECT_EQ(f.card.mixer[reg], c.output_register) << "out " << int{c.output};
    }
  }
}

// The log of the index port, base + 4, gives the order of the registers. Register 0x00 has to come
// first: it resets the mixer, and a later reset would undo the levels and switches already set.
TEST(ApplyMixerSettings, WritesTheRegistersInOrderAfterTheReset) {
  CardFixture f;
  // 0x55 is neither 0 nor 0xC0, so a register that was left unwritten fails the value checks at
  // the end.
  f.card.mixer.fill(0x55);
  ApplyMixerSettings(f.program);
  const std::vector<uint8_t> expected = {0x00, 0x3C, 0x3D, 0x3E, 0x36, 0x37, 0x38, 0x39, 0x3A,
                                         0x30, 0x31, 0x34, 0x35, 0x3F, 0x40, 0x41, 0x42, 0x43};
  EXPECT_EQ(f.pc.WritesTo(0x224), expected);
  for (const uint8_t reg : {0x34, 0x35, 0x43}) EXPECT_EQ(f.card.mixer[reg], 0) << int{reg};
  for (const uint8_t reg : {0x3F, 0x40, 0x41, 0x42}) EXPECT_EQ(f.card.mixer[reg], 0xC0) << int{reg};
}

// Only 0x3C, which routes inputs to the output, goes to zero. 0x3D keeps the 0x18 it got from the
// default settings, so recording still hears its source after the monitor is muted.
TEST(MuteInputMonitor, ClearsOnlyTheOutputSwitches) {
  CardFixture f;
  ApplyMixerSettings(f.program);
  // Drops the set-up writes, so the index list below holds just what the mute itself wrote.
  f.pc.ClearLog();
  MuteInputMonitor(f.program);
  EXPECT_EQ(f.card.mixer[0x3C], 0);
  EXPECT_EQ(f.card.mixer[0x3D], 0x18);
  EXPECT_EQ(f.pc.WritesTo(0x224), std::vector<uint8_t>{0x3C});
}

// The handler's read of the interrupt status moves the mixer index: no interrupt may come
// between a main-program index write and its data access, and the flag comes back as it was.
TEST(MixerAccess, HoldsInterruptsOffForEachPairAndRestoresTheFlag) {
  // Starting with the flag off catches a helper that simply turns interrupts on at its end instead
  // of putting back the state it found.
  for (const bool enabled_before : {true, false}) {
    CardFixture f;
    if (!enabled_before) f.pc.DisableInterrupts();
    WriteMixer(f.program, 0x30, 0x12);
    EXPECT_EQ(f.pc.InterruptsEnabled(), enabled_before);
    EXPECT_EQ(ReadMixer(f.program, 0x30), 0x12);
    EXPECT_EQ(f.pc.InterruptsEnabled(), enabled_before);
    // One write and one read make four port accesses: index and data for each. The range check
    // that follows covers all four.
    ASSERT_EQ(f.pc.log().size(), 4u);
    EXPECT_TRUE(f.pc.InterruptsOffThroughout(0, 4));
  }
}

// The snapshot holds 67 bytes, and register r is at index r - 4, so 0x04 is at 0 and 0x46 at 66.
// XOR with a constant gives every register its own value, which makes a shifted or swapped restore
// visible.
TEST(MixerSnapshot, RestoreMixerPutsBackRegisters04To46) {
  CardFixture f;
  for (int i = 0; i < 256; ++i)
    f.card.mixer[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i ^ 0xA5);
  // A copy of the whole register array, taken before the program changes anything.
  const auto before = f.card.mixer;
  SaveMixer(f.program);
  f.program.settings.source = 1;
  ApplyMixerSettings(f.program);
  MuteInputMonitor(f.program);
  f.card.mixer[0x03] = 0x77;  // outside the snapshot: stays as the program left it
  f.card.mixer[0x47] = 0x66;
  RestoreMixer(f.program);
  for (int reg = 0x04; reg <= 0x46; ++reg) {
    EXPECT_EQ(f.card.mixer[static_cast<std::size_t>(reg)], before[static_cast<std::size_t>(reg)])
        << "register " << reg;
  }
  EXPECT_EQ(f.card.mixer[0x03], 0x77);
  EXPECT_EQ(f.card.mixer[0x47], 0x66);
  EXPECT_EQ(f.program.mixer_snapshot[0], before[0x04]);
  EXPECT_EQ(f.program.mixer_snapshot[66], before[0x46]);
}

// The card answers on 16 ports from 0x260, so probes at the other three bases must fail. The reset
// count of 1 shows that none of those probes reached the card by accident.
TEST(ResetDsp, FindsTheCardOnlyAtItsBasePort) {
  CardFixture f(0x260);
  for (const uint16_t base : {0x220, 0x240, 0x260, 0x280}) {
    f.program.hardware.base_port = base;
    EXPECT_EQ(ResetDsp(f.program), base == 0x260) << std::hex << base;
  }
  EXPECT_EQ(f.card.reset_count, 1);
}

// A reset DSP answers 0xAA. The preamble has near misses such as 0xAB and 0x55, and the reset must
// read past them rather than fail on the first wrong byte.
TEST(ResetDsp, SkipsOtherBytesBeforeTheAnswer) {
  CardFixture f;
  f.card.reset_preamble = {0x00, 0x55, 0xFF, 0xAB, 0x12};
  EXPECT_TRUE(ResetDsp(f.program));
  EXPECT_EQ(f.program.card_status.dsp_no_answer, 0);
}

// The reset port is base + 6 and takes a 1 followed by a 0. With no answer the wait ends after a
// fixed number of reads of the status port, base + 0xE, so a missing card can't hang the program.
TEST(ResetDsp, PulsesTheResetPortAndGivesUpAfter65536Polls) {
  CardFixture f;
  f.card.answers_reset = false;
  EXPECT_FALSE(ResetDsp(f.program));
  EXPECT_EQ(f.pc.WritesTo(0x226), (std::vector<uint8_t>{1, 0}));
  std::size_t status_polls = 0;
  // The comparison adds 1 for each read of 0x22E and 0 for any other access.
  for (const PortAccess& access : f.pc.log()) status_polls += !access.write && access.port == 0x22E;
  EXPECT_EQ(status_polls, 65'536u);
}

// Each byte meets a busy card for three status reads. Both must still arrive once and in order,
// and a short wait must not count as a fault.
TEST(WriteDsp, WaitsWhileBusyThenSends) {
  CardFixture f;
  f.card.busy_reads_per_byte = 3;
  EXPECT_TRUE(WriteDsp(f.program, 0x42));
  EXPECT_TRUE(WriteDsp(f.program, 0x18));
  EXPECT_EQ(f.card.dsp_bytes, (std::vector<uint8_t>{0x42, 0x18}));
  EXPECT_EQ(f.program.card_status.dsp_no_answer, 0);
}

// Both directions have a limit and share one fault flag: a card that never becomes ready for a
// byte, and one that takes the command but sends no reply. After a failed wait the byte is not
// sent at all, hence the empty byte list.
TEST(DspWaits, AreBoundedAndReportASilentCard) {
  CardFixture f;
  f.card.busy_reads_per_byte = -1;
  EXPECT_FALSE(WriteDsp(f.program, 0xD5));
  EXPECT_TRUE(f.card.dsp_bytes.empty());
  EXPECT_EQ(f.program.card_status.dsp_no_answer, 1);
  EXPECT_EQ(CardFaultTexts(f.program.card_status)[0], "no answer from the sound card's DSP");

  CardFixture g;
  g.card.answers_commands = false;
  EXPECT_FALSE(ReadDspVersion(g.program).has_value());
  EXPECT_EQ(g.program.card_status.dsp_no_answer, 1);
}

// A single 0xE1 command yields both numbers. Sending it again for the minor version would show up
// as a second entry in the byte list.
TEST(ReadDspVersion, ReturnsMajorThenMinor) {
  CardFixture f;
  f.card.version_major = 4;
  f.card.version_minor = 5;
  const auto version = ReadDspVersion(f.program);
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(version->major, 4);
  EXPECT_EQ(version->minor, 5);
  EXPECT_EQ(f.card.dsp_bytes, std::vector<uint8_t>{0xE1});
}

TEST(CardResources, MixerIrqSettingMapsToLineAndVector) {
  struct Case {
    uint8_t reg;
    bool known;
    uint16_t line;
    uint8_t vector;
  };
  for (const Case c :
       {Case{0x08, true, 10, 0x72}, Case{0x04, true, 7, 0x0F}, Case{0x02, true, 5, 0x0D},
        Case{0x01, true, 2, 0x71}, Case{0xF2, true, 5, 0x0D}, Case{0x00, false, 0, 0},
        Case{0x06, false, 0, 0}, Case{0x0F, false, 0, 0}}) {
    const auto setting = DecodeIrqSetting(c.reg);
    ASSERT_EQ(setting.has_value(), c.known) << std::hex << int{c.reg};
    // An unknown setting holds no value, so reading its fields would be undefined.
    if (!setting) continue;
    EXPECT_EQ(setting->line, c.line);
    EXPECT_EQ(setting->vector, c.vector);
  }
}

// The low half of the byte picks the 8-bit channel and must name exactly one of 0, 1 or 3,
// otherwise there is no setting. The high half picks 5, 6 or 7. If it names none (0x02) or two
// (0x62), the 16-bit transfers share the 8-bit channel.
TEST(CardResources, MixerDmaSettingMapsToChannels) {
  struct Case {
    uint8_t reg;
    bool known;
    uint16_t dma8;
    uint16_t dma16;
  };
  for (const Case c : {Case{0x22, true, 1, 5}, Case{0x41, true, 0, 6}, Case{0x88, true, 3, 7},
                       Case{0x02, true, 1, 1}, Case{0x62, true, 1, 1}, Case{0x08, true, 3, 3},
                       Case{0x20, false, 0, 0}, Case{0x03, false, 0, 0}, Case{0x24, false, 0, 0}}) {
    const auto setting = DecodeDmaSetting(c.reg);
    ASSERT_EQ(setting.has_value(), c.known) << std::hex << int{c.reg};
    if (!setting) continue;
    EXPECT_EQ(setting->dma8_channel, c.dma8) << std::hex << int{c.reg};
    EXPECT_EQ(setting->dma16_channel, c.dma16) << std::hex << int{c.reg};
  }
}

// The channel is masked first and unmasked last, so it can't run with half its registers changed.
// The flip-flop clear precedes the address and count, because each goes as low byte then high byte
// through one port.
TEST(ProgramDma, WritesEachChannelsPortsInOrder) {
  struct Case {
    uint16_t channel;
    uint8_t mode;
    uint32_t address;
    uint16_t count;
    std::vector<PortAccess> expected;
  };
  auto w = [](uint16_t port, uint8_t value) { return PortAccess{true, port, value}; };
  // The mode byte gets the channel's number within its controller added, as 0x48 becomes 0x49 for
  // channel 1. The controller is given the count less one: 1024 is sent as 0x03FF. Channels 0 to 3
  // count bytes, 5 to 7 count words.
  const std::vector<Case> cases = {
      {0,
       0x54,
       0x40000,
       1024,
       {w(0x0A, 4), w(0x0C, 0x54), w(0x0B, 0x54), w(0x00, 0x00), w(0x00, 0x00), w(0x87, 0x04),
        w(0x01, 0xFF), w(0x01, 0x03), w(0x0A, 0)}},
      {1,
       0x48,
       0x30000,
       36864,
       {w(0x0A, 5), w(0x0C, 0x48), w(0x0B, 0x49), w(0x02, 0x00), w(0x02, 0x00), w(0x83, 0x03),
        w(0x03, 0xFF), w(0x03, 0x8F), w(0x0A, 1)}},
      {3,
       0x44,
       0x20000,
       37120,
       {w(0x0A, 7), w(0x0C, 0x44), w(0x0B, 0x47), w(0x06, 0x00), w(0x06, 0x00), w(0x82, 0x02),
        w(0x07, 0xFF), w(0x07, 0x90), w(0x0A, 3)}},
      // The second controller takes the word address: 0x40400 / 2 = 0x20200, bits 0..15.
      {5,
       0x54,
       0x40400,
       468,
       {w(0xD4, 5), w(0xD8, 0x54), w(0xD6, 0x55), w(0xC4, 0x00), w(0xC4, 0x02), w(0x8B, 0x04),
        w(0xC6, 0xD3), w(0xC6, 0x01), w(0xD4, 1)}},
      {6,
       0x48,
       0x20100,
       18432,
       {w(0xD4, 6), w(0xD8, 0x48), w(0xD6, 0x4A), w(0xC8, 0x80), w(0xC8, 0x00), w(0x89, 0x02),
        w(0xCA, 0xFF), w(0xCA, 0x47), w(0xD4, 2)}},
      // Bit 16 of the address ends up in bit 15 of the word address.
      {7,
       0x44,
       0x30000,
       18560,
       {w(0xD4, 7), w(0xD8, 0x44), w(0xD6, 0x47), w(0xCC, 0x00), w(0xCC, 0x80), w(0x8A, 0x03),
        w(0xCE, 0x7F), w(0xCE, 0x48), w(0xD4, 3)}},
  };
  for (const Case& c : cases) {
    CardFixture f;
    ProgramDma(f.program, c.channel, c.mode, c.address, c.count);
    // Comparing the whole log also rules out extra reads and writes between the steps.
    EXPECT_EQ(f.pc.log(), c.expected) << "channel " << c.channel;
  }
}

// Equal channel numbers mark a card with no 16-bit channel of its own. The mask byte is 4 plus the
// channel's number within its controller, so channel 5 on 0xD4 and channel 1 on 0x0A both get
// 0x05.
TEST(MaskCardDma, MasksTheSixteenBitChannelOrElseTheEightBitOne) {
  struct Case {
    uint16_t dma8;
    uint16_t dma16;
    PortAccess expected;
  };
  for (const Case c : {Case{1, 5, {true, 0xD4, 0x05}}, Case{0, 7, {true, 0xD4, 0x07}},
                       Case{1, 1, {true, 0x0A, 0x05}}, Case{3, 3, {true, 0x0A, 0x07}}}) {
    CardFixture f;
    f.program.hardware.dma8_channel = c.dma8;
    f.program.hardware.dma16_channel = c.dma16;
    MaskCardDma(f.program);
    EXPECT_EQ(f.pc.log(), std::vector<PortAccess>{c.expected}) << c.dma8 << "/" << c.dma16;
  }
}

TEST(CardIrq, MaskUnmaskAndEndOfInterruptPerLine) {
  struct Case {
    uint16_t line;
    uint16_t mask_port;
    uint8_t bit;
    bool second_eoi;
  };
  // IRQ 2 arrives as IRQ 9: bit 1 of the second controller, end of interrupt to both.
  for (const Case c : {Case{5, 0x21, 0x20, false}, Case{7, 0x21, 0x80, false},
                       Case{10, 0xA1, 0x04, true}, Case{2, 0xA1, 0x02, true}}) {
    CardFixture f;
    f.program.hardware.irq_line = c.line;
    f.pc.SetLatch(0x21, 0xFF);
    f.pc.SetLatch(0xA1, 0xFF);
    UnmaskCardIrq(f.program);
    EXPECT_EQ(f.pc.In(c.mask_port), static_cast<uint8_t>(0xFF & ~c.bit)) << "line " << c.line;
    // The opposite start, with nothing masked, shows that masking sets the one bit and leaves the
    // other lines open.
    f.pc.SetLatch(c.mask_port, 0x00);
    MaskCardIrq(f.program);
    EXPECT_EQ(f.pc.In(c.mask_port), c.bit) << "line " << c.line;
    const uint16_t other = c.mask_port == 0x21 ? 0xA1 : 0x21;
    EXPECT_TRUE(f.pc.WritesTo(other).empty()) << "line " << c.line;

    f.pc.ClearLog();
    EndOfInterrupt(f.program);
    // The first controller always gets its end of interrupt, and for lines on the second
    // controller that write comes before the one to 0xA0.
    std::vector<PortAccess> eoi = {{true, 0x20, 0x20}};
    if (c.second_eoi) eoi.push_back({true, 0xA0, 0x20});
    EXPECT_EQ(f.pc.log(), eoi) << "line " << c.line;
  }
}

TEST(CardIrq, HookCardInterruptSetsTheCardsVector) {
  CardFixture f;
  // The line is left unset here, so the hook has to go by the vector field.
  f.program.hardware.irq_vector = 0x71;
  HookCardInterrupt(f.program, {0x1234, 0x5678});
  EXPECT_EQ(f.pc.GetVector(0x71), (platform::FarPointer{0x1234, 0x5678}));
}

// The status in mixer register 0x82 decides which port is read. Bit 1 selects the 16-bit
// acknowledge, even with bit 0 set as well; any other status falls to the 8-bit one, including 0.
// Exactly one port is read per interrupt.
TEST(AcknowledgeCardInterrupt, ReadsThePortOfTheTransferKind) {
  struct Case {
    uint8_t status;
    int ack16;
    int ack8;
  };
  for (const Case c : {Case{0x02, 1, 0}, Case{0x01, 0, 1}, Case{0x03, 1, 0}, Case{0x00, 0, 1}}) {
    CardFixture f;
    f.card.mixer[0x82] = c.status;
    AcknowledgeCardInterrupt(f.program);
    EXPECT_EQ(f.card.ack16_reads, c.ack16) << int{c.status};
    EXPECT_EQ(f.card.ack8_reads, c.ack8) << int{c.status};
    EXPECT_EQ(f.pc.WritesTo(0x224), std::vector<uint8_t>{0x82});
  }
}

// The position in the log of the first access to `port` at or after `from`.
std::size_t FirstAccess(const std::vector<PortAccess>& log, uint16_t port, bool write,
                        std::size_t from = 0) {
  for (std::size_t i = from; i < log.size(); ++i) {
    if (log[i].port == port && log[i].write == write) return i;
  }
  // The log's size stands for "not found". A check that a position is less than the size therefore
  // proves the access took place.
  return log.size();
}

// Both sequences mask the interrupt line first, so the handler can't run during the shutdown.
// StopCard then masks the DMA channel and resets the DSP, while HaltCapture pauses the DSP and
// only then masks the channel.
TEST(StopAndHalt, RunTheirStepsInOrder) {
  CardFixture f;
  f.program.hardware.irq_line = 5;
  StopCard(f.program);
  const auto& log = f.pc.log();
  const std::size_t irq = FirstAccess(log, 0x21, true);
  const std::size_t dma = FirstAccess(log, 0xD4, true);
  const std::size_t reset = FirstAccess(log, 0x226, true);
  EXPECT_LT(irq, dma);
  EXPECT_LT(dma, reset);
  EXPECT_LT(reset, log.size());
  EXPECT_EQ(f.pc.In(0x21) & 0x20, 0x20);

  CardFixture g;
  g.program.hardware.dma8_channel = 1;
  g.program.hardware.dma16_channel = 1;
  HaltCapture(g.program);
  const auto& halt = g.pc.log();
  const std::size_t halt_irq = FirstAccess(halt, 0x21, true);
  const std::size_t pause = FirstAccess(halt, 0x22C, true);
  const std::size_t halt_dma = FirstAccess(halt, 0x0A, true);
  EXPECT_LT(halt_irq, pause);
  EXPECT_LT(pause, halt_dma);
  EXPECT_LT(halt_dma, halt.size());
  // The pause command is 0xD5 even when the samples travel over an 8-bit channel, since the
  // transfer itself is still 16-bit.
  EXPECT_EQ(g.card.dsp_bytes, std::vector<uint8_t>{0xD5});
  EXPECT_EQ(g.pc.WritesTo(0x0A), std::vector<uint8_t>{0x05});
}

}  // namespace
}  // namespace sonotrace
