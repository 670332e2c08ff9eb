// The only files the web view serves: the check files and patterns of the program's
// directory, found by pattern number and by a name that the folder's own listing holds. A
// request never supplies a path: its number picks the folder and its name must equal an
// entry read from that folder, which is then opened as a regular file (no link followed).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonotrace::host::integrations {

struct CatalogueFile {
  std::string name;  // as the folder holds it ("01021941.wav")
  std::filesystem::file_time_type written;
};

// The check files of `pattern` (1..255): the .wav files of checks\checkNNN, oldest first.
std::vector<CatalogueFile> ListCheckFiles(const std::filesystem::path& directory, int pattern);

// The patterns that have a check folder (checks\checkNNN in any Latin case).
std::vector<int> PatternsWithCheckFolders(const std::filesystem::path& directory);

// A check file's name as a request may give it: 1 to 8 Latin letters or digits and ".wav"
// (in any case), the names the program gives its check files.
bool IsCheckFileName(std::string_view name);

// The bytes of check file `name` of `pattern`, or of pattern `pattern` itself; nothing when
// the catalogue holds no such file or it cannot be read.
std::optional<std::string> ReadCheckFile(const std::filesystem::path& directory, int pattern,
                                         std::string_view name);
std::optional<std::string> ReadPatternFile(const std::filesystem::path& directory, int pattern);

}  // namespace sonotrace::host::integrations
