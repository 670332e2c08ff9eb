#include "startup/command_line.h"

#include <string_view>

#include "screens/exits.h"
#include "startup/usage_text.h"

namespace sonotrace {
namespace {

constexpr std::string_view kOptionLetters = "svotagipc";
constexpr uint8_t kLowerCaseBit = 0x20;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint32_t kCommandTailOffset = 0x80;
// The tail's characters fill the rest of the 256-byte program segment prefix.
constexpr std::size_t kMaxTailCharacters = 127;
constexpr uint8_t kMaxVolume = 31;
constexpr uint8_t kMaxThreshold = 54;
constexpr int kMaxPatternNumber = 255;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The characters as DOS leaves them: what lies past the last one reads as the carriage
// return that ends the tail, so a value cut short by the end is simply missing.
class Tail {
 public:
  explicit Tail(std::span<const uint8_t> characters) : characters_(characters) {}
  std::size_t size() const { return characters_.size(); }
  uint8_t operator[](std::size_t i) const {
    return i < characters_.size() ? characters_[i] : kCarriageReturn;
  }

 private:
  std::span<const uint8_t> characters_;
};

// A value of one or two digits from `at`; the caller checks the range.
std::optional<uint8_t> ReadTwoDigits(const Tail& tail, std::size_t at) {
  if (!IsDigit(tail[at])) return std::nullopt;
  uint8_t value = static_cast<uint8_t>(tail[at] - '0');
  if (IsDigit(tail[at + 1])) value = static_cast<uint8_t>(10 * value + (tail[at + 1] - '0'));
  return value;
}

// The pattern list from `at` (the character after the letter). False for a bad number.
bool ReadPatternList(const Tail& tail, std::size_t at, Settings& settings) {
  if (!IsDigit(tail[at])) return true;  // an empty list
  while (true) {
    int value = 0;
    for (int digits = 0; digits < 3 && IsDigit(tail[at]); ++digits, ++at) {
      value = 10 * value + (tail[at] - '0');
    }
    if (value < 1 || value > kMaxPatternNumber) return false;
    if (settings.compare_count < kMaxSlots) {
      settings.compare_numbers[settings.compare_count++] = static_cast<uint8_t>(value);
    }
    // The character after a number separates, whatever it is (even a fourth digit).
    ++at;
    if (at >= tail.size() || !IsDigit(tail[at])) return true;
  }
}

}  // namespace

bool IsOptionLetter(uint8_t character) {
  const auto lowered = static_cast<char>(character | kLowerCaseBit);
  return kOptionLetters.find(lowered) != std::string_view::npos;
}

std::optional<Settings> ParseCommandTail(std::span<const uint8_t> characters, Settings settings) {
  const Tail tail(characters);
  if (tail.size() <= 1) return settings;
  std::size_t at = 0;
  bool any_slash = false;
  for (uint8_t c : characters) any_slash = any_slash || c == '/';
  if (!any_slash) return std::nullopt;

  while (at < tail.size()) {
    while (at < tail.size() && tail[at] != '/') ++at;
    if (at >= tail.size()) break;
    ++at;  // the scan goes on from the letter
    const uint8_t letter = tail[at];
    if (!IsOptionLetter(letter)) return std::nullopt;
    switch (static_cast<char>(letter | kLowerCaseBit)) {
      case 'a':
        settings.auto_exit = 1;
        break;
      case 'c':
        settings.check_files = 1;
        break;
      case 'i':
        settings.immediate = 1;
        break;
      case 'g':
        settings.scrolling = 0;
        break;
      case 's':
        switch (static_cast<char>(tail[at + 1] | kLowerCaseBit)) {
          case 'l':
            settings.source = kSourceLineIn;
            break;
          case 'c':
            settings.source = kSourceCd;
            break;
          case 'm':
            settings.source = kSourceMicrophone;
            break;
          default:
            return std::nullopt;
        }
        break;
      case 'v':
      case 'o':
      case 't': {
        const std::optional<uint8_t> value = ReadTwoDigits(tail, at + 1);
        const char which = static_cast<char>(letter | kLowerCaseBit);
        const uint8_t limit = which == 't' ? kMaxThreshold : kMaxVolume;
        if (!value || *value > limit) return std::nullopt;
        (which == 'v'   ? settings.input_volume
         : which == 'o' ? settings.output_volume
                        : settings.threshold) = *value;
        break;
      }
      case 'p':
        if (!ReadPatternList(tail, at + 1, settings)) return std::nullopt;
        break;
    }
  }
  return settings;
}

void ParseCommandLine(Program& program) {
  platform::Pc& pc = program.pc;
  const uint32_t tail_address =
      (static_cast<uint32_t>(pc.ProgramSegment()) << 4) + kCommandTailOffset;
  std::size_t length = pc.ReadByte(tail_address);
  if (length > kMaxTailCharacters) length = kMaxTailCharacters;  // never past the prefix
  std::array<uint8_t, kMaxTailCharacters> characters{};
  for (std::size_t i = 0; i < length; ++i) {
    characters[i] = pc.ReadByte(tail_address + 1 + static_cast<uint32_t>(i));
  }
  const std::optional<Settings> parsed =
      ParseCommandTail(std::span<const uint8_t>(characters.data(), length), program.settings);
  if (!parsed) {
    WriteUsageText(program);
    NoteStop(program, StopKind::kUsage,
             "the DOS options \"" +
                 std::string(characters.begin(),
                             characters.begin() + static_cast<std::ptrdiff_t>(length)) +
                 "\" are not understood (the usage text is on the screen)");
    EarlyExit(program);
  }
  program.settings = *parsed;
}

}  // namespace sonotrace
