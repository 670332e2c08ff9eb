/*
 * Turns script text into a flat list of timed key, mouse and quit events. Each line is cut into
 * words, its leading time is checked against the latest time so far, and its verb decides which
 * events are appended. One time value is carried from line to line, so the resulting list is in
 * time order. The helpers throw errors that know nothing of their place in the script; the outer
 * loop adds the line number, and one bad line discards the whole result.
 */
#include "platform/script/event_script.h"

#include <cctype>
#include <fstream>
#include <limits>
#include <sstream>

#include "platform/bios/key_codes.h"

namespace sonotrace::platform {

namespace {

constexpr uint16_t kLeftButton = 0x01;
constexpr uint16_t kRightButton = 0x02;
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
// Far beyond any run, and small enough that no time overflows.
constexpr MachineTime kMaxSeconds = 1'000'000'000;

// Splits a line into words; a double-quoted word keeps its blanks, with \" and \\ escapes.
class Words {
 public:
  // Keeps only a view, so the line's text must outlive this object; the words handed out are
  // copies.
  explicit Words(std::string_view line) : line_(line) {}

  // The next word, or nothing at the end of the line (or at a comment).
  std::optional<std::string> Next(bool* quoted = nullptr) {
    while (pos_ < line_.size() && std::isspace(static_cast<unsigned char>(line_[pos_]))) ++pos_;
    // A # starts a comment only where a word would begin: a#b is one word. The position stays put,
    // so further calls also return nothing.
    if (pos_ >= line_.size() || line_[pos_] == '#') return std::nullopt;
    if (quoted != nullptr) *quoted = line_[pos_] == '"';
    if (line_[pos_] != '"') {
      const std::size_t start = pos_;
      while (pos_ < line_.size() && !std::isspace(static_cast<unsigned char>(line_[pos_]))) ++pos_;
      return std::string(line_.substr(start, pos_ - start));
    }
    std::string word;
    for (++pos_; pos_ < line_.size(); ++pos_) {
      const char c = line_[pos_];
      if (c == '"') {
        ++pos_;
        // An empty pair of quotes gives an empty string, which callers can tell from the end of
        // the line.
        return word;
      }
      if (c == '\\' && pos_ + 1 < line_.size()) {
        const char escaped = line_[++pos_];
        if (escaped != '"' && escaped != '\\') {
          throw ScriptError(std::string("unknown escape \\") + escaped + " in quoted text");
        }
        word += escaped;
        continue;
      }
      word += c;
    }
    throw ScriptError("quoted text without its closing \"");
  }

 private:
  std::string_view line_;
  std::size_t pos_ = 0;
};

// "12", "1.5", "0.000001": seconds as exact nanoseconds, no floating point.
MachineTime ParseSeconds(const std::string& word) {
  MachineTime whole = 0;
  MachineTime fraction = 0;
  // The weight of the last fraction digit read. For "1.5" it drops to 100,000,000, so fraction
  // becomes 500,000,000 and the result is 1,500,000,000. A tenth fraction digit is refused, even a
  // zero.
  MachineTime scale = kNanosPerSecond;
  std::size_t i = 0;
  bool digits = false;
  for (; i < word.size() && std::isdigit(static_cast<unsigned char>(word[i])); ++i) {
    whole = whole * 10 + (word[i] - '0');
    digits = true;
    if (whole > kMaxSeconds) throw ScriptError("time " + word + " is too large");
  }
  if (i < word.size() && word[i] == '.') {
    for (++i; i < word.size() && std::isdigit(static_cast<unsigned char>(word[i])); ++i) {
      if (scale == 1) throw ScriptError("time " + word + " is finer than a nanosecond");
      scale /= 10;
      fraction += (word[i] - '0') * scale;
      digits = true;
    }
  }
  // "5." and ".5" both pass; a lone ".", a sign or an exponent does not.
  if (!digits || i != word.size()) {
    throw ScriptError("expected a time in seconds, found \"" + word + "\"");
  }
  return whole * kNanosPerSecond + fraction;
}

uint16_t ParseCoordinate(const std::optional<std::string>& word, int limit, const char* what) {
  if (!word) throw ScriptError(std::string("missing ") + what + " coordinate");
  int value = 0;
  for (char c : *word) {
    // Testing the value before it grows keeps long digit strings from overflowing: with limit 640,
    // "6400" stops at its last digit. "640" itself gets through the loop and is caught by the
    // check below.
    if (!std::isdigit(static_cast<unsigned char>(c)) || value >= limit) {
      throw ScriptError(std::string(what) + " must be 0.." + std::to_string(limit - 1) +
                        ", found \"" + *word + "\"");
    }
    value = value * 10 + (c - '0');
  }
  if (word->empty() || value >= limit) {
    throw ScriptError(std::string(what) + " must be 0.." + std::to_string(limit - 1) +
                      ", found \"" + *word + "\"");
  }
  return static_cast<uint16_t>(value);
}

void ExpectEnd(Words& words) {
  if (std::optional<std::string> extra = words.Next()) {
    throw ScriptError("unexpected \"" + *extra + "\" at the end of the line");
  }
}

void ParseLine(std::string_view line, MachineTime& last_time, std::vector<ScriptEvent>& out) {
  Words words(line);
  const std::optional<std::string> time_word = words.Next();
  if (!time_word) return;  // blank or comment
  const MachineTime at = ParseSeconds(*time_word);
  // Equal times are allowed, and such events keep their script order.
  if (at < last_time) throw ScriptError("time " + *time_word + " is before the line above");
  last_time = at;
  const std::optional<std::string> verb = words.Next();
  if (!verb) throw ScriptError("missing event after the time");

  if (*verb == "key") {
    bool quoted = false;
    const std::optional<std::string> name = words.Next(&quoted);
    if (!name) throw ScriptError("missing key name");
    const std::optional<uint16_t> word = BiosKeyForName(*name);
    if (!word) throw ScriptError("unknown key \"" + *name + "\"");
    ExpectEnd(words);
    out.push_back(ScriptEvent{at, ScriptEvent::Kind::kKey, *word});
  } else if (*verb == "text") {
    bool quoted = false;
    const std::optional<std::string> text = words.Next(&quoted);
    if (!text || !quoted) throw ScriptError("text needs its characters in double quotes");
    ExpectEnd(words);
    MachineTime key_at = at;
    for (char c : *text) {
      const std::optional<uint16_t> word = BiosKeyForCharacter(c);
      if (!word) throw ScriptError("text holds a character that is not printable ASCII");
      out.push_back(ScriptEvent{key_at, ScriptEvent::Kind::kKey, *word});
      key_at += kScriptTextKeySpacing;
    }
    // Text "abc" at 2 puts keys at 2.0, 2.1 and 2.2, so the next line may not be earlier than 2.2.
    // The max matters for empty text, where key_at has not advanced and the subtraction alone
    // would give a time before this line's.
    last_time = std::max(last_time, key_at - kScriptTextKeySpacing);
  } else if (*verb == "mouse" || *verb == "click" || *verb == "rclick") {
    const uint16_t x = ParseCoordinate(words.Next(), kScreenWidth, "x");
    const uint16_t y = ParseCoordinate(words.Next(), kScreenHeight, "y");
    ExpectEnd(words);
    out.push_back(ScriptEvent{at, ScriptEvent::Kind::kMouse, 0, x, y, 0});
    // A click is three states at one time: pointer there with no buttons, button down, button up.
    // MouseDriver finds presses and releases by comparing successive states, so they must stay
    // separate and in this order.
    if (*verb != "mouse") {
      const uint16_t button = *verb == "click" ? kLeftButton : kRightButton;
      out.push_back(ScriptEvent{at, ScriptEvent::Kind::kMouse, 0, x, y, button});
      out.push_back(ScriptEvent{at, ScriptEvent::Kind::kMouse, 0, x, y, 0});
    }
  } else if (*verb == "quit") {
    ExpectEnd(words);
    out.push_back(ScriptEvent{at, ScriptEvent::Kind::kQuit});
  } else {
    throw ScriptError("unknown event \"" + *verb + "\" (key, text, mouse, click, rclick, quit)");
  }
}

}  // namespace

std::vector<ScriptEvent> ParseEventScript(std::string_view text) {
  std::vector<ScriptEvent> events;
  MachineTime last_time = 0;
  int line_number = 0;
  std::size_t start = 0;
  // With <=, empty text and the piece after a final newline still count as a blank line; start
  // then passes the size and the loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++line_number;
    try {
      ParseLine(line, last_time, events);
    } catch (const ScriptError& error) {
      throw ScriptError("line " + std::to_string(line_number) + ": " + error.what());
    }
    start = end + 1;
  }
  return events;
}

}  // namespace sonotrace::platform
