// What a run says on standard error about the waits and ends the user cannot see (a headless
// run's key waits, an ended input, a source with nothing behind it), each said once.
#include "host/run/program_host.h"
#include "host/run/program_host_parts.h"

namespace sonotrace::host {

void ProgramHost::WaitsForKey() {
  // Nobody would know the run waits: a headless screen shows nothing. What the screen shows
  // comes first, so the user knows what the key answers.
  if (parts_ != nullptr && parts_->terminal) {
    if (!pending_stop_.empty()) {
      SayOnStderr(pending_stop_);
      said_.push_back(pending_stop_);
    }
    std::cerr << "sonotrace: the program waits for a key: press one here\n";
  }
  pending_stop_.clear();
}

bool ProgramHost::AlreadySaid(const std::string& message) const {
  return std::find(said_.begin(), said_.end(), message) != said_.end();
}

void ProgramHost::Stopped(StopKind kind, std::string_view message) {
  if (kind != StopKind::kNotice) pending_stop_ = message;
}

void ProgramHost::VoiceTestStarts() {
  SayEmptySource();
  if (parts_ == nullptr || !parts_->terminal) return;
  std::cerr << "sonotrace: the voice test plays its sample again and again until a key ends "
               "it; the program waits for a key: press one here\n";
}

void ProgramHost::ComparisonStarts() {
  SayEmptySource();
  if (!machine().InputEnded() || parts_ == nullptr) return;
  std::cerr << "sonotrace: COMPARE: the input has ended, so the comparison ends at once "
               "(--loop repeats a file input)\n";
}

void ProgramHost::RecordingStarts() {
  if (!machine().InputEnded() || parts_ == nullptr) return;
  std::cerr << "sonotrace: RECORD: the input has ended, so the pattern holds silence, which "
               "a comparison refuses (--loop repeats a file input)\n";
}

void ProgramHost::SayInputEnded() {
  if (input_end_said_ || parts_ == nullptr || parts_->display.headless) return;
  input_end_said_ = true;
  std::cerr << "sonotrace: the input file has ended; the card hears silence until the program "
               "ends (--loop repeats it)\n";
  parts_->display.display->SetTitle(std::string(SdlWindow::kTitle) + " - the input has ended");
}

void ProgramHost::SayEmptySource() {
  if (empty_source_said_ || parts_ == nullptr || running_ == nullptr) return;
  empty_source_said_ = true;
  const platform::Sb16Audio& audio = parts_->audio;
  const uint8_t source = running_->settings.source;
  const struct {
    uint8_t source;
    platform::AudioInput* input;
    const char* name;
    const char* option;
  } sources[] = {{kSourceLineIn, audio.line, "line-in", "--line"},
                 {kSourceCd, audio.cd, "CD", "--cd"},
                 {kSourceMicrophone, audio.mic, "microphone", "--mic"}};
  for (const auto& entry : sources) {
    if (entry.source != source || entry.input != nullptr) continue;
    std::cerr << "sonotrace: the selected source, " << entry.name << ", has nothing behind it (no "
              << entry.option << "=, no --input): the card hears silence there\n";
  }
}

void ProgramHost::MainScreenShown() {
  if (!answer_key_waits_) return;
  // On the main screen a key is a command: the batch Enter would activate the focused item.
  // The host takes back the Enter it may have typed and types no more; nobody is there to
  // use the menu, so the run leaves through EXIT, once the input has ended when it is a file.
  answer_key_waits_ = false;
  platform::Machine& m = machine();
  m.WriteWord(platform::kBiosKeyboardTail, m.ReadWord(platform::kBiosKeyboardHead));
  if (!input_ends_) m.RequestQuit();
}

}  // namespace sonotrace::host
