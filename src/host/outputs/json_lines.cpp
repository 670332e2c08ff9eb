#include "host/outputs/json_lines.h"

#include <nlohmann/json.hpp>

namespace sonotrace::host {

std::string JsonLine(const nlohmann::ordered_json& record) {
  // Compact (no indent, no spaces), non-ASCII kept as UTF-8.
  return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool JsonLinesFile::Open(const std::filesystem::path& path) { return file_.Open(path); }

bool JsonLinesFile::Write(const nlohmann::ordered_json& record) {
  return file_.Write(JsonLine(record) + "\n");
}

bool JsonLinesFile::Close() { return file_.Close(); }

}  // namespace sonotrace::host
