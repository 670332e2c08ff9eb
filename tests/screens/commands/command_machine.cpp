/*
 * Reads back what a command left behind by routes that bypass the program's own readers: pattern
 * files go through python or sox as child processes, and the screen is taken from the assembled
 * machine's video planes or rendered frame. AsRead gives expected text the same glyph ambiguity
 * that reading the screen has, so the two can be compared.
 */
#include "screens/commands/command_machine.h"

#include <algorithm>

#include "platform/devices/vga/vga.h"
#include "support/run_command.h"
#include "support/screen_cells.h"
#include "support/sox.h"

namespace sonotrace::test_support {

std::string CommandMachine::FileRemark(const std::filesystem::path& wav) {
  // Chunks are stepped over by an 8-byte header plus the size rounded up to even. The remark
  // leaves python as hex, so bytes outside ASCII survive the text output.
  const std::string script =
      "import struct,sys\n"
      "d=open(sys.argv[1],'rb').read()\n"
      "assert d[:4]==b'RIFF' and d[8:12]==b'WAVE'\n"
      "p=12\n"
      "while p<len(d):\n"
      "  cid,size=d[p:p+4],struct.unpack('<I',d[p+4:p+8])[0]\n"
      "  if cid==b'LIST':\n"
      "    q=p+12\n"
      "    while q<p+8+size:\n"
      "      sid,ssize=d[q:q+4],struct.unpack('<I',d[q+4:q+8])[0]\n"
      "      if sid==b'INAM':\n"
      "        n=d[q+8+ssize]\n"
      "        sys.stdout.write(d[q+8:q+8+n].hex())\n"
      "      q+=8+ssize+(ssize&1)\n"
      "  p+=8+size+(size&1)\n";
  std::string out;
  EXPECT_EQ(0, test_support::RunCommand("python3 -c " + test_support::ShellQuote(script) + " " +
                                            test_support::ShellQuote(wav.string()),
                                        out));
  std::string bytes;
  for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(out.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

std::vector<int16_t> CommandMachine::SoxSamples(const std::filesystem::path& wav) {
  const std::vector<uint8_t> raw = test_support::SoxRawSamples(wav);
  std::vector<int16_t> samples(raw.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Samples are little-endian, and the cast restores the sign: bytes FF FF make 65535, which
    // becomes -1.
    samples[i] = static_cast<int16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
  }
  return samples;
}

std::vector<uint8_t> CommandMachine::RenderIndexes() {
  platform::Frame frame;
  card_.assembled->Render(frame);
  return PaletteIndexes(frame);
}

std::string CommandMachine::AsRead(std::string_view text) {
  std::string read;
  for (const char c : text) {
    // A plain char may be signed, so without the cast a Cyrillic byte could index before the font.
    const auto glyph = kScreenFont.begin() + static_cast<uint8_t>(c) * kGlyphRows;
    int first = 0;
    // The search needs no bound, because it matches at the character's own glyph at the latest.
    while (!std::equal(glyph, glyph + kGlyphRows, kScreenFont.begin() + first * kGlyphRows))
      ++first;
    read.push_back(static_cast<char>(first));
  }
  return read;
}

std::string CommandMachine::TextAt(int row, int column, int length, std::vector<uint8_t>* colours) {
  ScreenCells read = ReadScreenCells(card_.assembled->vga().planes(), row, column, length);
  // Colours are appended to what the vector already holds, so a caller wanting one row must pass
  // an empty one.
  if (colours) colours->insert(colours->end(), read.colours.begin(), read.colours.end());
  return read.text;
}

}  // namespace sonotrace::test_support
