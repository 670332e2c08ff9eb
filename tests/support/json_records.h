// JSON-lines files the program writes, read by an independent reader: python's json module.
#pragma once

#include <string>
#include <vector>

namespace sonotrace::test_support {

// Every record of a JSON-lines file as python's json module reads it, written again with
// sorted keys and no spaces ({"a":1,"type":"end"}). Empty, with a failed expectation, when
// a line is no JSON or the file cannot be read.
std::vector<std::string> ReadJsonRecords(const std::string& path);
// The records whose "type" is `type`, in file order.
std::vector<std::string> RecordsOfType(const std::vector<std::string>& records,
                                       const std::string& type);

}  // namespace sonotrace::test_support
