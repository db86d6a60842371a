/*
 * Checks the path of the typed lines before reading, and writes them after the saved game has been
 * ruled out and the folders made.
 */
#include "console/typed_lines.h"

#include <sys/stat.h>

#include "files/path_names.h"
#include "files/small_file.h"
#include "files/state_folder.h"
#include "run/run_state.h"

namespace {

// What is typed stays the user's own.
constexpr mode_t kNewTypedLinesMode = 0600;

}  // namespace

bool typedLinesReadable(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool writeTypedLines(const std::string& path, std::string_view text, const RunState* run) {
  if (run && isSavedGame(*run, path)) return false;
  if (std::string folder = splitPath(path).folder; folder != "." && folder != "/")
    makeFolders(folder);
  // The call's result tests true on failure, hence the negation.
  return !writeSmallFile(path, text, kNewTypedLinesMode);
}
