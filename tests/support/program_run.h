// The whole program on the assembled PC, as the host runs it, but in virtual time (a run is
// repeatable to the bus cycle) with in-memory inputs for the card's three sources, pattern
// files stored beforehand, and hooks at each comparison turn and at a few PC calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/run/program_host.h"
#include "platform/assembled_pc.h"
#include "platform/dos/dos_file_system.h"
#include "platform/script/event_script.h"
#include "program/program.h"
#include "program/program_observer.h"
#include "support/memory_audio.h"
#include "support/test_machine.h"
#include "support/watched_pc.h"

namespace sonotrace::test_support {

inline constexpr int kRateHz = 6144;
inline constexpr int kBlockSamples = 256;
inline constexpr int kPatternSamples = 3 * kRateHz;

// Test sounds. A chirp rises (or falls) as often as it falls, so its pattern image holds
// about as many 0 as 1 bits and is accepted; each sweep has its own image. Quiet noise
// stands in for a street.
std::vector<int16_t> Chirp(int samples, double from_hz, double to_hz, double amplitude);
// Noise with a fixed seed, uniformly spread over +-amplitude (full scale 1.0).
std::vector<int16_t> Noise(int samples, double amplitude, uint32_t seed);
// `sound` added into `recording` from sample `at`, clipped to 16 bits.
void MixInto(std::vector<int16_t>& recording, std::span<const int16_t> sound, int at);

struct ProgramRunConfig {
  std::string command_tail;  // as DOS gives it, for example " /i /p3,7"
  platform::Sb16Config card;
  bool has_mmx = true;
  bool mouse = true;
  bool virtual_dma_services = true;
  // The wall clock at machine time 0 (TestMachineConfig's when not given).
  std::optional<platform::CivilTime> clock;
  // The program's directory (a fresh temporary one when not given; it must exist).
  std::optional<std::filesystem::path> directory;
  // Faults of the DOS file services, armed before the run.
  std::vector<platform::DosFault> faults;
  // The host's batch rule: Enter whenever the keyboard is empty, as in a run without a
  // terminal (host::AnswerKeyWait).
  bool batch = false;
  // Every source hears the one line input (a single stream, as the host's --input gives).
  bool one_input = false;
  // Told of every comparison step and coincidence too, as the host's reports are.
  ProgramObserver* observer = nullptr;
  // The card may tell the program the coming samples (off: --no-batch).
  bool capture_lookahead = true;
};

class ProgramRun : public ProgramObserver {
 public:
  // What the card's line input, CD input and microphone hear; each ends the run when the
  // program reads past its end (the end of an input file is a quit request).
  ProgramRun(ProgramRunConfig config, std::vector<int16_t> line, std::vector<int16_t> cd = {},
             std::vector<int16_t> mic = {});
  // The default PC with `command_tail`, every source hearing `line`'s samples.
  ProgramRun(std::string command_tail, std::vector<int16_t> line);
  ~ProgramRun() override;

  // Stores pattern `number` from three seconds of samples, as the import does.
  void StorePattern(uint8_t number, std::span<const int16_t> samples, std::string_view remark = {});

  // Runs the program from its entry to its end and returns the exit code.
  int Run();

  // After every comparison step: the turn (1 for the first step of the run) and the Likeness
  // of each Slot in use. Keys pressed here are seen by the same turn.
  std::function<void(int turn, std::span<const uint8_t> likeness)> on_turn;
  // Keys to press at the start of given turns (the hook above runs first).
  std::multimap<int, uint16_t> keys_at_turn;
  // Each time the main screen is built (1 for the first time), before its menu runs.
  std::function<void(int shown)> on_main_screen;

  // Plays an event script (the --script format) whose times count from now.
  void PlayScriptFromNow(std::string_view script);

  // During the run: the key reaches the BIOS keyboard ring as from the keyboard.
  void PressKey(uint16_t bios_key) { host_->machine().KeyPressed(bios_key); }

  host::ProgramHost& host() { return *host_; }
  platform::AssembledPc& pc() { return host_->pc(); }
  platform::Machine& machine() { return host_->machine(); }
  WatchedPc& watched() { return *watched_; }
  Program& program() { return *program_; }
  const std::filesystem::path& directory() const { return directory_path_; }
  // How many samples the line input has given the card, and what the card played.
  std::size_t line_samples_read() const { return line_.position(); }
  std::size_t output_samples() const { return output_.samples().size(); }
  int turns() const { return turns_; }
  int main_screens() const { return main_screens_; }

  // The rendered screen as VGA colour indexes, 640x480, row by row.
  std::vector<uint8_t> RenderIndexes();
  // The 80x25 text memory: character and attribute byte per cell.
  std::span<const uint8_t> TextCells();
  // A text-mode row as characters (trailing blanks kept).
  std::string TextRow(int row);
  // Whether a host file exists in the program's directory, and its bytes.
  bool HostFileExists(std::string_view relative) const;
  std::string ReadHostFile(std::string_view relative) const;

  // ProgramObserver
  void ComparisonStep(std::span<const uint8_t> likeness) override;
  void Coincidence(uint8_t, uint8_t, uint8_t) override {}
  void MainScreenShown() override;

 private:
  TempDirectory directory_;
  std::filesystem::path directory_path_;
  VectorAudioInput line_;
  VectorAudioInput cd_;
  VectorAudioInput mic_;
  CollectingAudioOutput output_;
  std::unique_ptr<host::ProgramHost> host_;
  std::unique_ptr<WatchedPc> watched_;
  std::unique_ptr<Program> program_;
  int turns_ = 0;
  int main_screens_ = 0;
};

// Writes VGA colour indexes (640x480) as a 16-colour PNG, and reads one back, with python3
// PIL. False when PIL is missing or the tool fails.
bool WriteIndexedPng(const std::filesystem::path& png, std::span<const uint8_t> indexes);
bool ReadIndexedImage(const std::filesystem::path& image, std::vector<uint8_t>& indexes);
// The interpreter with PIL, or empty.
std::string PythonWithPil();

// Compares a rendered frame with a reviewed picture (a PNG); SONOTRACE_UPDATE_GOLDEN=1
// writes the picture anew instead (review it before committing).
void ExpectLooksAsReviewed(std::span<const uint8_t> indexes, const std::filesystem::path& golden);

}  // namespace sonotrace::test_support
