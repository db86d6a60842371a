#include "commands/history_file.h"

#include <sys/stat.h>

#include "bitimage/small_file.h"
#include "commands/run_state.h"

namespace {

// What is typed stays the user's own.
constexpr mode_t kNewHistoryMode = 0600;

// Makes the folders above the history file, as far as they are missing.
void makeParentFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0700);
}

}  // namespace

bool historyFileReadable(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool saveHistoryFile(const std::string& path, std::string_view text, const RunState* run) {
  if (run && isSavedGame(*run, path)) return false;
  makeParentFolders(path);
  std::string why;
  return writeSmallFile(path, text, why, kNewHistoryMode);
}
