// The planes against a plain model of the graphics controller, plane by plane and bit by
// bit as a VGA's data path is drawn: every write mode, logical operation, rotation, map
// mask, set/reset, bit mask, read mode and colour compare, on random register values and
// random memory, read after write, with the latches carried from one access to the next
// and the registers kept over several accesses or changed between two.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <random>
#include <string>

#include "platform/devices/vga/vga_fixture.h"

namespace sonotrace::platform {
namespace {

using test_support::VgaFixture;

constexpr int kPlanes = 4;
constexpr uint32_t kOffsets = 64;  // a few bytes, so that reads and writes meet

struct Registers {
  uint8_t set_reset, enable_set_reset, colour_compare, data_rotate, read_map, mode,
      colour_dont_care, bit_mask, map_mask;
};

// One byte of the model's memory, plane by plane.
using Byte4 = std::array<uint8_t, kPlanes>;

struct Model {
  std::array<Byte4, kOffsets> memory{};
  Byte4 latches{};

  static bool Bit(uint8_t value, int bit) { return (value >> bit & 1) != 0; }

  uint8_t Read(const Registers& r, uint32_t offset) {
    latches = memory[offset];
    if (!Bit(r.mode, 3)) return latches[r.read_map & 3];
    uint8_t result = 0;
    for (int bit = 0; bit < 8; ++bit) {
      bool all_match = true;
      for (int p = 0; p < kPlanes; ++p) {
        if (Bit(r.colour_dont_care, p) && Bit(latches[p], bit) != Bit(r.colour_compare, p)) {
          all_match = false;
        }
      }
      if (all_match) result |= static_cast<uint8_t>(1 << bit);
    }
    return result;
  }

  void Write(const Registers& r, uint32_t offset, uint8_t data) {
    const uint8_t rotated = std::rotr(data, r.data_rotate & 7);
    const int operation = (r.data_rotate >> 3) & 3;
    for (int p = 0; p < kPlanes; ++p) {
      if (!Bit(r.map_mask, p)) continue;
      for (int bit = 0; bit < 8; ++bit) {
        const bool latch = Bit(latches[p], bit);
        bool source = false;
        bool masked_in = Bit(r.bit_mask, bit);
        switch (r.mode & 3) {
          case 0:
            source = Bit(r.enable_set_reset, p) ? Bit(r.set_reset, p) : Bit(rotated, bit);
            break;
          case 1:
            source = latch;
            masked_in = true;
            break;
          case 2:
            source = Bit(data, p);
            break;
          default:
            source = Bit(r.set_reset, p);
            masked_in = masked_in && Bit(rotated, bit);
            break;
        }
        bool result = source;
        if ((r.mode & 3) != 1) {
          if (operation == 1) result = source && latch;
          if (operation == 2) result = source || latch;
          if (operation == 3) result = source != latch;
        }
        const bool out = masked_in ? result : latch;
        memory[offset][p] = static_cast<uint8_t>((memory[offset][p] & ~(1 << bit)) | (out << bit));
      }
    }
  }
};

void Program(VgaFixture& f, const Registers& r) {
  f.Graphics(VgaGraphicsController::kSetReset, r.set_reset);
  f.Graphics(VgaGraphicsController::kEnableSetReset, r.enable_set_reset);
  f.Graphics(VgaGraphicsController::kColourCompare, r.colour_compare);
  f.Graphics(VgaGraphicsController::kDataRotate, r.data_rotate);
  f.Graphics(VgaGraphicsController::kReadMapSelect, r.read_map);
  f.Graphics(VgaGraphicsController::kMode, r.mode);
  f.Graphics(VgaGraphicsController::kColourDontCare, r.colour_dont_care);
  f.Graphics(VgaGraphicsController::kBitMask, r.bit_mask);
  f.Sequencer(VgaSequencer::kMapMask, r.map_mask);
}

Registers RandomRegisters(std::mt19937& random) {
  auto byte = [&] { return static_cast<uint8_t>(random()); };
  Registers r{byte(), byte(), byte(), byte(), byte(), byte(), byte(), byte(), byte()};
  r.mode &= 0x0B;  // write mode and read mode; the rest selects other things
  r.read_map &= 0x03;
  r.data_rotate &= 0x1F;
  // The masks at their edges now and then: none, all, one.
  // A third of the rounds: the diagrams' plain write (mode 0, no rotation, replace, no
  // set/reset), whatever else the registers hold.
  if (random() % 3 == 0) {
    r.mode &= 0x08;
    r.data_rotate = 0;
    r.enable_set_reset &= 0xF0;
  }
  switch (random() % 6) {
    case 0:
      r.bit_mask = 0x00;
      break;
    case 1:
      r.bit_mask = 0xFF;
      break;
    case 2:
      r.map_mask = static_cast<uint8_t>(1u << (random() % 4));
      break;
    default:
      break;
  }
  return r;
}

TEST(PlanesModel, EveryModeMatchesThePlaneByPlaneModel) {
  std::mt19937 random(0x76A0'0001);
  VgaFixture f;
  Model model;
  for (uint32_t offset = 0; offset < kOffsets; ++offset) {
    for (int p = 0; p < kPlanes; ++p) {
      const auto value = static_cast<uint8_t>(random());
      model.memory[offset][static_cast<std::size_t>(p)] = value;
      f.vga.planes().SetByte(p, offset, value);
    }
  }
  Registers r = RandomRegisters(random);
  Program(f, r);
  for (int round = 0; round < 4000; ++round) {
    // Half the rounds keep the registers, as a program writes many bytes between changes.
    if (random() % 2 == 0) {
      r = RandomRegisters(random);
      Program(f, r);
    }
    SCOPED_TRACE("round " + std::to_string(round) + " mode " + std::to_string(r.mode) + " rotate " +
                 std::to_string(r.data_rotate) + " map " + std::to_string(r.map_mask));
    const uint32_t offset = random() % kOffsets;
    ASSERT_EQ(f.vga.ReadMemory(offset), model.Read(r, offset));
    // Write where it was read (the program's way) or elsewhere, with the latches of the read.
    const uint32_t target = random() % 2 == 0 ? offset : random() % kOffsets;
    const auto data = static_cast<uint8_t>(random());
    f.vga.WriteMemory(target, data);
    model.Write(r, target, data);
    for (int p = 0; p < kPlanes; ++p) {
      ASSERT_EQ(f.vga.planes().Byte(p, target), model.memory[target][static_cast<std::size_t>(p)])
          << "plane " << p;
      ASSERT_EQ(f.vga.planes().latch(p), model.latches[static_cast<std::size_t>(p)]);
    }
  }
}

// The video BIOS sets registers without the ports: the next write must see them.
TEST(PlanesModel, RegistersSetDirectlyTakeEffectAtTheNextWrite) {
  VgaFixture f;
  f.Sequencer(VgaSequencer::kMapMask, 0x0F);
  f.Graphics(VgaGraphicsController::kBitMask, 0xFF);
  f.vga.WriteMemory(3, 0xAA);  // write mode 0, data to all planes
  f.vga.sequencer().Set(VgaSequencer::kMapMask, 0x02);
  f.vga.graphics().Set(VgaGraphicsController::kBitMask, 0x0F);
  f.vga.ReadMemory(3);
  f.vga.WriteMemory(3, 0x55);
  EXPECT_EQ(f.vga.planes().Byte(0, 3), 0xAA);
  EXPECT_EQ(f.vga.planes().Byte(1, 3), 0xA5) << "the new bit mask, on plane 1 only";
  EXPECT_EQ(f.vga.planes().Byte(2, 3), 0xAA);
}

TEST(PlanesModel, PixelColourGathersOneBitOfEachPlane) {
  VgaFixture f;
  const Byte4 planes = {0b1000'0001, 0b0100'0001, 0b0010'0001, 0b0001'0001};
  for (int p = 0; p < kPlanes; ++p) f.vga.planes().SetByte(p, 5, planes[std::size_t(p)]);
  EXPECT_EQ(f.vga.planes().PixelColour(5, 0), 1);  // plane 0's leftmost pixel
  EXPECT_EQ(f.vga.planes().PixelColour(5, 1), 2);
  EXPECT_EQ(f.vga.planes().PixelColour(5, 2), 4);
  EXPECT_EQ(f.vga.planes().PixelColour(5, 3), 8);
  EXPECT_EQ(f.vga.planes().PixelColour(5, 4), 0);
  EXPECT_EQ(f.vga.planes().PixelColour(5, 7), 15);  // the rightmost pixel in every plane
}

// Every offset has a word of its own in the planes' column-by-column storage: the last
// byte of a stored column, the first of the next, the short last row (offsets 65520..65535)
// and the wrap at 64 KiB all land where a plain 64 KiB array would keep them.
TEST(PlanesModel, EveryOffsetKeepsItsOwnBytes) {
  VgaFixture f;
  VgaPlanes& planes = f.vga.planes();
  for (uint32_t offset = 0; offset < VgaPlanes::kPlaneBytes; ++offset) {
    planes.SetByte(0, offset, static_cast<uint8_t>(offset));
    planes.SetByte(1, offset, static_cast<uint8_t>(offset >> 8));
    planes.SetByte(3, offset, static_cast<uint8_t>(offset * 7));
  }
  for (uint32_t offset = 0; offset < VgaPlanes::kPlaneBytes; ++offset) {
    ASSERT_EQ(planes.Word(offset), (offset & 0xFFFF) | uint32_t{uint8_t(offset * 7)} << 24)
        << offset;
  }
  EXPECT_EQ(planes.Byte(1, 0x1'0000 + 0x1234), 0x12) << "offsets wrap at 64 KiB";
}

// A run in one call against the same reads and writes one by one (the general write of
// `Write`, itself checked against the model above), on random registers, random memory and
// runs of every shape the run's paths tell apart: down or up a stored column in place, from
// one column to another that never meets it, into the rows the run is about to read or has
// just read, strides of a row, every second or fourth row, a band, or no whole row at all,
// and runs that end exactly at 64 KiB or wrap there.
TEST(PlanesModel, ReadWriteRunIsTheReadsAndWritesOneByOne) {
  std::mt19937 random(0x76A0'0016);
  VgaFixture by_run, by_byte;
  for (uint32_t offset = 0; offset < VgaPlanes::kPlaneBytes; ++offset) {
    for (int p = 0; p < kPlanes; ++p) {
      const auto value = static_cast<uint8_t>(random());
      by_run.vga.planes().SetByte(p, offset, value);
      by_byte.vga.planes().SetByte(p, offset, value);
    }
  }
  constexpr std::array<int32_t, 12> kStrides = {80,   -80, 160, -160, 320, -4480,
                                                4480, 240, 40,  1,    -1,  0};
  enum To { kInPlace, kAhead, kBehind, kJustPast, kFarApart, kAnywhere, kToCount };
  enum From { kRandomly, kEndingAtTheTop, kWrappingOnce, kFromCount };
  for (int round = 0; round < 600; ++round) {
    const Registers r = RandomRegisters(random);
    Program(by_run, r);
    Program(by_byte, r);
    const int32_t stride = kStrides[random() % kStrides.size()];
    const uint32_t count = random() % 8 == 0 ? random() % 2 : 1 + random() % 400;
    const auto step = static_cast<uint32_t>(stride);
    const uint32_t span = (count == 0 ? 0 : count - 1) * step;
    uint32_t from = random() % (2 * VgaPlanes::kPlaneBytes);  // past the end: wraps
    switch (random() % kFromCount) {
      case kEndingAtTheTop:  // the last byte read is offset 0xFFFF (or 0 going up)
        from = (stride < 0 ? 0u : 0xFFFFu) - span;
        break;
      case kWrappingOnce:
        from = (stride < 0 ? 0xFFFFu : 0x1'0000u) - span;
        break;
      default:
        break;
    }
    uint32_t to = from;
    switch (random() % kToCount) {
      case kAhead:  // writes the rows the run reads a few bytes later
        to = from + step * (1 + random() % 8);
        break;
      case kBehind:  // reads the rows it wrote a few bytes before
        to = from - step * (1 + random() % 8);
        break;
      case kJustPast:  // the same column, starting where the read column ends
        to = from + span + step;
        break;
      case kFarApart:  // the diagrams' copies from one strip to the other
        to = from + (random() % 2 == 0 ? 26'960u : -27'120u);
        break;
      case kAnywhere:
        to = static_cast<uint32_t>(random());
        break;
      default:
        break;
    }
    const auto value = static_cast<uint8_t>(random());
    SCOPED_TRACE("round " + std::to_string(round) + " mode " + std::to_string(r.mode) + " stride " +
                 std::to_string(stride) + " count " + std::to_string(count) + " from " +
                 std::to_string(from) + " to " + std::to_string(to));
    by_run.vga.ReadWriteRun(from, to, stride, count, value);
    for (uint32_t i = 0; i < count; ++i) {
      by_byte.vga.ReadMemory(from + i * step);
      by_byte.vga.WriteMemory(to + i * step, value);
    }
    ASSERT_EQ(by_run.vga.generation(), by_byte.vga.generation());
    for (int p = 0; p < kPlanes; ++p) {
      ASSERT_EQ(by_run.vga.planes().latch(p), by_byte.vga.planes().latch(p));
    }
    for (uint32_t offset = 0; offset < VgaPlanes::kPlaneBytes; ++offset) {
      ASSERT_EQ(by_run.vga.planes().Word(offset), by_byte.vga.planes().Word(offset))
          << "offset " << offset;
    }
  }
}

}  // namespace
}  // namespace sonotrace::platform
