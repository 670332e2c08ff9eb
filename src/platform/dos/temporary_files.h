// The hidden names of files being written (".sonotrace-PID-N.part": the writing process and a
// number unique in it), and the removal of those that a process killed while it wrote left
// behind. Such a name is never an 8.3 name, so the program never sees one; but it would keep
// a check directory from being removed (ERASE, a replacing import) for good.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace sonotrace::platform {

// A new hidden name for a file this process writes.
std::string TemporaryFileName();

// The process that wrote a file of such a name; nothing for any other name.
std::optional<pid_t> TemporaryFileWriter(std::string_view name);

// Removes the regular files of such names in the directory whose writer is neither this
// process nor alive. A file of a running process, a link, a directory or any other name is
// left alone. Gives the number removed.
int RemoveLeftTemporaryFiles(int directory_fd);

// The same in the program directory and in the directories below it where the program
// writes (patterns, checks and each check directory); links are never followed.
int RemoveLeftTemporaryFilesBelow(int program_directory_fd);

}  // namespace sonotrace::platform
