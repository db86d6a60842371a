/*
 * Tells whether a history path is a regular file, and saves history text there, making its folder
 * first, unless the path is the run's saved game.
 */
#include "commands/history_file.h"

#include <sys/stat.h>

#include "bitimage/small_file.h"
#include "bitimage/state_folder.h"
#include "commands/run_state.h"

namespace {

// What is typed stays the user's own.
constexpr mode_t kNewHistoryMode = 0600;

}  // namespace

bool historyFileReadable(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool saveHistoryFile(const std::string& path, std::string_view text, const RunState* run) {
  if (run && isSavedGame(*run, path)) return false;
  // A path whose only slash leads it, or with none, needs no folder made.
  if (std::size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0)
    makeFolders(path.substr(0, slash));
  std::string why;
  return writeSmallFile(path, text, why, kNewHistoryMode);
}
