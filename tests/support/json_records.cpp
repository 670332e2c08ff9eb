/*
 * Runs python to normalise each JSON line, then filters the resulting strings by plain text
 * search, so no JSON parser is needed here.
 */
#include "support/json_records.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/run_command.h"

namespace sonotrace::test_support {

std::vector<std::string> ReadJsonRecords(const std::string& path) {
  const std::string script =
      "import json,sys\n"
      "for line in open(sys.argv[1], encoding='utf-8'):\n"
      "    print(json.dumps(json.loads(line), sort_keys=True, separators=(',', ':')))\n";
  std::string output;
  const int status =
      RunCommand("python3 -c " + ShellQuote(script) + " " + ShellQuote(path), output);
  EXPECT_EQ(status, 0) << "not JSON lines: " << path;
  // Partial output from a failed run is dropped.
  if (status != 0) return {};
  std::vector<std::string> records;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) records.push_back(line);
  return records;
}

std::vector<std::string> RecordsOfType(const std::vector<std::string>& records,
                                       const std::string& type) {
  std::vector<std::string> found;
  for (const std::string& record : records) {
    // The search relies on the separators without spaces that ReadJsonRecords asks for. The
    // closing quote keeps "end" from matching "ending", but a nested "type" also matches.
    if (record.find("\"type\":\"" + type + "\"") != std::string::npos) found.push_back(record);
  }
  return found;
}

}  // namespace sonotrace::test_support
