/*
 * Builds a complete virtual PC around in-memory audio, runs the program on it and checks what it
 * shows. The constructor wires the sound sources, host, watched PC and program together; patterns
 * go into the same directory through a separate machine, and Run then hands the program to the
 * host. During the run the program calls back into ComparisonStep and MainScreenShown, where the
 * test's hooks act. The picture functions leave PNG work to a Python script, exchanging raw pixel
 * bytes through a scratch file.
 */
#include "support/program_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>

#include "engine/clock_texts.h"
#include "library/pattern_file.h"
#include "library/pattern_library.h"
#include "library/pattern_store.h"
#include "platform/devices/vga/palette.h"
#include "platform/script/script_player.h"
#include "program/memory_map.h"
#include "support/run_command.h"
#include "support/screen_cells.h"

namespace sonotrace::test_support {
namespace {

int16_t Clip16(double value) {
  return static_cast<int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
}

}  // namespace

std::vector<int16_t> Chirp(int samples, double from_hz, double to_hz, double amplitude) {
  std::vector<int16_t> out(static_cast<std::size_t>(samples));
  const double seconds = static_cast<double>(samples) / kRateHz;
  for (int i = 0; i < samples; ++i) {
    // The phase is the integral of a frequency that moves linearly from from_hz to to_hz. For 6144
    // samples (1 second) from 100 to 300 Hz it reaches 100 + 200 / 2 = 200 turns at the end, the
    // mean frequency times the duration.
    const double t = static_cast<double>(i) / kRateHz;
    const double phase =
        2 * std::numbers::pi * (from_hz * t + (to_hz - from_hz) * t * t / (2 * seconds));
    out[static_cast<std::size_t>(i)] = Clip16(32767.0 * amplitude * std::sin(phase));
  }
  return out;
}

std::vector<int16_t> Noise(int samples, double amplitude, uint32_t seed) {
  std::vector<int16_t> out(static_cast<std::size_t>(samples));
  uint32_t state = seed;
  for (int16_t& sample : out) {
    // The generator relies on unsigned 32-bit wrap-around, so a seed gives the same noise on every
    // platform. The upper 24 bits become a fraction from 0 to just below 1, which the next line
    // spreads over -1 to 1.
    state = state * 1664525u + 1013904223u;
    const double unit = static_cast<double>(state >> 8) / static_cast<double>(1u << 24);
    sample = Clip16(32767.0 * amplitude * (2 * unit - 1));
  }
  return out;
}

void MixInto(std::vector<int16_t>& recording, std::span<const int16_t> sound, int at) {
  for (std::size_t i = 0; i < sound.size(); ++i) {
    // Sound that would run past the end is dropped; the recording never grows. Sums are clipped,
    // not wrapped: 30000 + 5000 becomes 32767.
    const std::size_t k = static_cast<std::size_t>(at) + i;
    if (k >= recording.size()) break;
    recording[k] = Clip16(static_cast<double>(recording[k]) + sound[i]);
  }
}

ProgramRun::ProgramRun(ProgramRunConfig config, std::vector<int16_t> line, std::vector<int16_t> cd,
                       std::vector<int16_t> mic)
    : directory_path_(config.directory.value_or(directory_.path())),
      line_(std::move(line)),
      cd_(std::move(cd)),
      mic_(std::move(mic)) {
  platform::AssembledPcConfig pc_config;
  pc_config.machine = TestMachineConfig();
  pc_config.machine.dos_directory = directory_path_;
  pc_config.machine.command_tail = config.command_tail;
  pc_config.machine.has_mmx = config.has_mmx;
  pc_config.machine.mouse_present = config.mouse;
  pc_config.machine.virtual_dma_services = config.virtual_dma_services;
  pc_config.machine.capture_lookahead = config.capture_lookahead;
  if (config.clock) pc_config.machine.rtc_start = config.clock;
  pc_config.card = config.card;
  // The card gets pointers to this object's members, which are declared before host_ and so
  // outlive it. With one_input the three pointers share one read position: samples taken through
  // one source are gone for the others.
  pc_config.audio = config.one_input ? platform::Sb16Audio{&line_, &line_, &line_, &output_}
                                     : platform::Sb16Audio{&line_, &cd_, &mic_, &output_};
  host_ = std::make_unique<host::ProgramHost>(pc_config);
  for (const platform::DosFault& fault : config.faults) host_->machine().dos().InjectFault(fault);
  host_->AnswerKeyWaits(config.batch);
  host_->AddObserver(this);
  host_->AddObserver(config.observer);
  // The program is built on the watching wrapper, not on the machine itself, so its PC calls pass
  // through watched_. Both refer to what was built before them, hence the order here and in the
  // member list.
  watched_ = std::make_unique<WatchedPc>(host_->machine());
  program_ = std::make_unique<Program>(*watched_);
  program_->observer = this;
}

namespace {
ProgramRunConfig WithTail(std::string command_tail) {
  ProgramRunConfig config;
  config.command_tail = std::move(command_tail);
  return config;
}
}  // namespace

ProgramRun::ProgramRun(std::string command_tail, std::vector<int16_t> line)
    : ProgramRun(WithTail(std::move(command_tail)), line, line, line) {}

ProgramRun::~ProgramRun() = default;

void ProgramRun::StorePattern(uint8_t number, std::span<const int16_t> samples,
                              std::string_view remark) {
  // Exactly 3 * 6144 = 18432 samples are required; otherwise the test fails here and nothing is
  // stored.
  ASSERT_EQ(samples.size(), static_cast<std::size_t>(kPatternSamples));
  platform::MachineConfig config = TestMachineConfig();
  config.dos_directory = directory_path_;
  platform::Machine machine(config);
  machine.Run([&](platform::Pc& pc) {
    Program program(pc);
    // The scan comes first, so that the catalogue holds the directory's present state before the
    // remark is changed. Pattern numbers start at 1: pattern 1 has remarks[0]. An empty remark
    // leaves the scanned entry alone.
    ScanPatternLibrary(program);
    if (!remark.empty()) {
      Remark& text = program.catalogue.remarks[number - 1];
      text = Remark{};
      text.length = static_cast<uint8_t>(remark.size());
      std::memcpy(text.chars.data(), remark.data(), remark.size());
    }
    std::memcpy(pc.Ram(kPatternBufferAddress + kPatternSamplesSkipBytes, 2 * samples.size()).data(),
                samples.data(), 2 * samples.size());
    // Qualified because the member function of the same name hides the program's own.
    sonotrace::StorePattern(program, number);
    pc.Terminate(0);
  });
}

int ProgramRun::Run() { return host_->Run(*program_); }

void ProgramRun::ComparisonStep(std::span<const uint8_t> likeness) {
  ++turns_;
  if (on_turn) on_turn(turns_, likeness);
  // Looked up after on_turn, so keys the hook adds for this very turn are still pressed. Several
  // keys for one turn go in the order they were inserted.
  const auto [first, last] = keys_at_turn.equal_range(turns_);
  for (auto it = first; it != last; ++it) PressKey(it->second);
}

void ProgramRun::MainScreenShown() {
  ++main_screens_;
  if (on_main_screen) on_main_screen(main_screens_);
}

void ProgramRun::PlayScriptFromNow(std::string_view script) {
  std::vector<platform::ScriptEvent> events = platform::ParseEventScript(script);
  const platform::MachineTime now = machine().Now();
  for (platform::ScriptEvent& event : events) event.at += now;
  platform::PlayEventScript(events, machine().events(), machine());
}

std::vector<uint8_t> ProgramRun::RenderIndexes() {
  platform::Frame frame;
  host_->pc().Render(frame);
  return PaletteIndexes(frame);
}

std::span<const uint8_t> ProgramRun::TextCells() {
  return host_->machine().Ram(platform::AssembledPc::kTextMemory, 80 * 25 * 2);
}

std::string ProgramRun::TextRow(int row) {
  const std::span<const uint8_t> cells = TextCells();
  std::string text;
  for (int column = 0; column < 80; ++column) {
    // A cell is two bytes, the character first: row 1, column 2 is read at (80 + 2) * 2 = 164.
    text.push_back(static_cast<char>(cells[static_cast<std::size_t>((row * 80 + column) * 2)]));
  }
  return text;
}

bool ProgramRun::HostFileExists(std::string_view relative) const {
  return std::filesystem::exists(directory_path_ / relative);
}

std::string ProgramRun::ReadHostFile(std::string_view relative) const {
  std::ifstream in(directory_path_ / relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string PythonWithPil() {
  // The search runs once per process; an empty result is remembered as well.
  static const std::string python = FindPythonWithPil();
  return python;
}

namespace {

// The code finds the image path in sys.argv[1] and the raw file in sys.argv[2]. False when there
// is no interpreter with PIL or the script exits with an error.
bool RunPil(const std::string& code, const std::filesystem::path& image,
            const std::filesystem::path& raw) {
  const std::string python = PythonWithPil();
  if (python.empty()) return false;
  const std::filesystem::path script = raw.string() + ".py";
  std::ofstream(script) << "import sys\nfrom PIL import Image\n" << code;
  std::string output;
  return RunCommand(python + " " + ShellQuote(script.string()) + " " + ShellQuote(image.string()) +
                        " " + ShellQuote(raw.string()),
                    output) == 0;
}

}  // namespace

bool WriteIndexedPng(const std::filesystem::path& png, std::span<const uint8_t> indexes) {
  TempDirectory scratch;
  const std::filesystem::path raw = scratch.path() / "frame.raw";
  std::ofstream(raw, std::ios::binary)
      .write(reinterpret_cast<const char*>(indexes.data()),
             static_cast<std::streamsize>(indexes.size()));
  std::string palette = "[";
  for (uint32_t rgb : platform::kVgaPalette) {
    // Red, green and blue in decimal: 0xAA5500 adds "170,85,0,". Python accepts the comma left
    // before the closing bracket.
    for (int shift : {16, 8, 0}) palette += std::to_string(rgb >> shift & 0xFF) + ",";
  }
  palette += "]";
  return RunPil(
      "im = Image.frombytes('P', (640, 480), open(sys.argv[2], 'rb').read())\n"
      "im.putpalette(" +
          palette +
          ")\n"
          "im.save(sys.argv[1], optimize=True)\n",
      png, raw);
}

bool ReadIndexedImage(const std::filesystem::path& image, std::vector<uint8_t>& indexes) {
  TempDirectory scratch;
  const std::filesystem::path raw = scratch.path() / "frame.raw";
  // The pixels are not converted: a palette picture gives one byte per pixel, an RGB one three. On
  // failure `indexes` keeps its old content.
  if (!RunPil("open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).tobytes())\n", image, raw)) {
    return false;
  }
  std::ifstream in(raw, std::ios::binary);
  indexes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

void ExpectLooksAsReviewed(std::span<const uint8_t> indexes, const std::filesystem::path& golden) {
  // Any value of the variable counts, even an empty one, and nothing is compared then.
  if (std::getenv("SONOTRACE_UPDATE_GOLDEN") != nullptr) {
    std::filesystem::create_directories(golden.parent_path());
    EXPECT_TRUE(WriteIndexedPng(golden, indexes)) << golden;
    return;
  }
  std::vector<uint8_t> expected;
  ASSERT_TRUE(ReadIndexedImage(golden, expected)) << "cannot read " << golden;
  ASSERT_EQ(expected.size(), indexes.size()) << golden;
  int differing = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    // The count is raised only for a differing pixel, and the first one also sets `first`. Index
    // 1290 is reported as x 10, y 2, since 1290 = 2 * 640 + 10.
    if (indexes[i] != expected[i] && differing++ == 0) first = i;
  }
  EXPECT_EQ(differing, 0) << golden.filename()
                          << ": pixels differ from the reviewed picture, first at x " << first % 640
                          << " y " << first / 640;
}

}  // namespace sonotrace::test_support
