// JSON lines read back by python3's json module: any string, of any bytes, gives one valid
// line, and valid UTF-8 comes back unchanged.
#include "host/outputs/json_lines.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_command.h"
#include "support/test_machine.h"

namespace sonotrace::host {
namespace {

using sonotrace::test_support::RunCommand;
using sonotrace::test_support::ShellQuote;

// Each line of `path` parsed strictly (UTF-8, then JSON); the "recording" of each record as
// hex of its UTF-8 bytes, one a line. An exit code other than 0 when a line does not parse.
int RecordingsByPython(const std::filesystem::path& path, std::string& hex_lines) {
  const std::string script =
      "import json, sys\n"
      "data = open(sys.argv[1], 'rb').read()\n"
      "assert data.endswith(b'\\n'), 'the last line is unfinished'\n"
      "for line in data.split(b'\\n')[:-1]:\n"
      "    record = json.loads(line.decode('utf-8'))\n"
      "    assert list(record) == ['type', 'recording'], record\n"
      "    print(record['recording'].encode('utf-8').hex())\n";
  return RunCommand("python3 -c " + ShellQuote(script) + " " + ShellQuote(path.string()),
                    hex_lines);
}

std::string Hex(const std::string& bytes) {
  std::string hex;
  for (const unsigned char byte : bytes) {
    constexpr char kDigits[] = "0123456789abcdef";
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

TEST(JsonLines, EveryStringGivesOneValidLineAndValidUtf8RoundTrips) {
  const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD
  struct Case {
    std::string name;
    std::string read_back;
  };
  const std::vector<Case> cases = {
      {"street \"north\" 1.wav", "street \"north\" 1.wav"},
      {"C:\\rec\\take.wav", "C:\\rec\\take.wav"},
      {"two\nlines\r\tand a tab", "two\nlines\r\tand a tab"},
      {std::string("nul \0 and \x01 \x1F \x7F", 15), std::string("nul \0 and \x01 \x1F \x7F", 15)},
      {"Zürich Straße, Москва, 東京, \xF0\x9F\x94\x8A.flac",
       "Zürich Straße, Москва, 東京, \xF0\x9F\x94\x8A.flac"},
      {"", ""},
      // Bytes a file name may hold that are not UTF-8 each become U+FFFD (an encoded
      // surrogate is three of them); the characters around them stay.
      {"latin-1 caf\xE9.wav", "latin-1 caf" + kReplacement + ".wav"},
      {"cut short \xD0", "cut short " + kReplacement},
      {"\xFF\xFE stray", kReplacement + kReplacement + " stray"},
      {"surrogate \xED\xA0\x80 end",
       "surrogate " + kReplacement + kReplacement + kReplacement + " end"},
  };
  sonotrace::test_support::TempDirectory directory;
  const std::filesystem::path path = directory.path() / "records.json";
  JsonLinesFile file;
  ASSERT_TRUE(file.Open(path)) << file.error();
  for (const Case& c : cases) {
    ASSERT_TRUE(file.Write({{"type", "test"}, {"recording", c.name}})) << file.error();
  }
  ASSERT_TRUE(file.Close());

  std::string hex_lines;
  ASSERT_EQ(RecordingsByPython(path, hex_lines), 0) << hex_lines;
  std::istringstream lines(hex_lines);
  for (const Case& c : cases) {
    std::string hex;
    ASSERT_TRUE(std::getline(lines, hex)) << "a record is missing";
    EXPECT_EQ(hex, Hex(c.read_back)) << Hex(c.name);
  }
  std::string extra;
  EXPECT_FALSE(std::getline(lines, extra)) << "one line per record: " << extra;
}

TEST(JsonLines, EachRecordIsInTheFileAsSoonAsItIsWritten) {
  sonotrace::test_support::TempDirectory directory;
  const std::filesystem::path path = directory.path() / "records.json";
  JsonLinesFile file;
  ASSERT_TRUE(file.Open(path));
  ASSERT_TRUE(file.Write({{"type", "test"}, {"recording", "a"}}));
  EXPECT_EQ(std::filesystem::file_size(path),
            std::string("{\"type\":\"test\",\"recording\":\"a\"}\n").size());
}

TEST(JsonLines, FilesThatCannotBeCreatedOrWrittenAreReported) {
  JsonLinesFile missing;
  EXPECT_FALSE(missing.Open("/nonexistent-dir/records.json"));
  EXPECT_NE(missing.error().find("/nonexistent-dir/records.json"), std::string::npos);
  EXPECT_FALSE(missing.Write({{"type", "test"}}));

  // A full disk: the flush after the line fails, and later records are dropped.
  JsonLinesFile full;
  ASSERT_TRUE(full.Open("/dev/full"));
  EXPECT_FALSE(full.Write({{"type", "test"}}));
  EXPECT_NE(full.error().find("/dev/full"), std::string::npos) << full.error();
  EXPECT_FALSE(full.Write({{"type", "test"}}));
  EXPECT_FALSE(full.Close());
}

}  // namespace
}  // namespace sonotrace::host
