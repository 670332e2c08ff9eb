// The main screen's commands on the assembled PC in virtual time: the card found as start-up
// finds it, the graphics screen, the mouse handler installed, the pattern library in a
// fresh directory; and readers for what the commands leave behind (files read by sox and
// python, text cells decoded back through the font).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "audio/card_machine_fixture.h"
#include "library/pattern_file.h"
#include "library/pattern_library.h"
#include "platform/script/event_script.h"
#include "platform/script/script_player.h"
#include "program/date_time_stamp.h"
#include "program/library_texts.h"
#include "program/memory_map.h"
#include "support/run_command.h"
#include "support/test_machine.h"
#include "ui/graphics_screen.h"
#include "ui/mouse.h"
#include "ui/screen_font.h"

namespace sonotrace::test_support {

inline constexpr int kSamples = 3 * 6144;  // a pattern
inline constexpr int kRecordingSamples = 18560;

struct CommandMachineOptions {
  std::vector<int16_t> input = std::vector<int16_t>(6144 * 20, 0);  // every card input
  bool has_mmx = true;
  // Virtual time by default; kFile lets computing take host time (for measurements of
  // this computer), kLive lets a host device deliver in real time.
  platform::TimeMode time_mode = platform::TimeMode::kVirtual;
  platform::AudioInput* source = nullptr;  // in place of `input`
  platform::AudioOutput* sink = nullptr;   // in place of output()
};

class CommandMachine {
 public:
  explicit CommandMachine(std::vector<int16_t> input)
      : CommandMachine(CommandMachineOptions{.input = input}) {}
  explicit CommandMachine(CommandMachineOptions options = {})
      : card_(platform::Sb16Config{}, std::move(options.input),
              Config(directory_.path(), options.has_mmx, options.time_mode), options.source,
              options.sink) {
    const bool has_mmx = options.has_mmx;
    card_.Prepare();
    Program& p = program();
    p.hardware.mmx_present = has_mmx ? 1 : 0;
    p.hardware.mouse_present = p.pc.MouseReset() != 0 ? 0xFF : 0;
    p.pc.MouseSetEventHandler(kMouseEventMask, BindMouseEventHandler(p));
    ScanPatternLibrary(p);
    EnterGraphicsScreen(p);
  }

  Program& program() { return *card_.program; }
  platform::Machine& machine() { return card_.machine(); }
  CollectingAudioOutput& output() { return card_.output; }
  const std::filesystem::path& directory() const { return directory_.path(); }
  std::filesystem::path PatternPath(int number) const {
    char name[32];
    std::snprintf(name, sizeof name, "patterns/patt%03d.wav", number);
    return directory_.path() / name;
  }

  // Stores pattern `number` from `samples` with `remark`, as an earlier recording would, with
  // the clock's stamp or `date`.
  void StoreWithRemark(uint8_t number, const std::vector<int16_t>& samples, std::string_view remark,
                       std::string_view date = {}) {
    Program& p = program();
    Remark& text = p.catalogue.remarks[number - 1];
    text = Remark{};
    text.length = static_cast<uint8_t>(remark.size());
    std::memcpy(text.chars.data(), remark.data(), remark.size());
    FormatDateTimeStamp(p, p.catalogue.creation_dates[number - 1]);
    std::copy(date.begin(), date.end(), p.catalogue.creation_dates[number - 1].begin());
    card_.WriteSamples(kPatternBufferAddress + kPatternSamplesSkipBytes, samples);
    WritePatternFile(p, number);
    LoadCatalogueEntry(p, number);
  }

  // Plays `script` (times in seconds from now) into the keyboard and the mouse.
  void Script(const std::string& script) {
    std::string shifted;
    const double now = static_cast<double>(machine().Now()) / 1e9;
    std::size_t start = 0;
    while (start < script.size()) {
      std::size_t end = script.find('\n', start);
      if (end == std::string::npos) end = script.size();
      const std::string line = script.substr(start, end - start);
      start = end + 1;
      if (line.empty()) continue;
      const std::size_t space = line.find(' ');
      char at[32];
      std::snprintf(at, sizeof at, "%.6f", now + std::stod(line.substr(0, space)));
      shifted += at + line.substr(space) + "\n";
    }
    events_ = platform::ParseEventScript(shifted);
    platform::PlayEventScript(events_, machine().events(), machine());
  }

  // The rendered frame as VGA colour indexes, 640x480.
  std::vector<uint8_t> RenderIndexes();

  // The remark of a pattern file as python reads it from the RIFF chunks: the INAM text up
  // to the length that its pad byte holds.
  static std::string FileRemark(const std::filesystem::path& wav);

  // The samples of a WAV file as sox decodes them.
  static std::vector<int16_t> SoxSamples(const std::filesystem::path& wav);

  // `text` as TextAt reads it back: each byte as the first glyph of the font that looks the
  // same (Cyrillic "р" and Latin "p" share a glyph).
  static std::string AsRead(std::string_view text);
  // `length` graphics-mode text cells from (row, column) decoded through the font; '?' for
  // a cell that shows no glyph in one colour on black. Colours per cell (0 blank).
  std::string TextAt(int row, int column, int length, std::vector<uint8_t>* colours = nullptr);

 private:
  static platform::MachineConfig Config(const std::filesystem::path& directory, bool has_mmx,
                                        platform::TimeMode time_mode) {
    platform::MachineConfig config = TestMachineConfig();
    config.dos_directory = directory;
    config.has_mmx = has_mmx;
    config.time_mode = time_mode;
    return config;
  }

  TempDirectory directory_;
  CardMachine card_;
  std::vector<platform::ScriptEvent> events_;
};

}  // namespace sonotrace::test_support
