/*
 * Decides whether typed lines may be read from or written to a path; a refusal and a failed write
 * both come back as false.
 */
#include "console/typed_lines.h"

#include <sys/stat.h>

#include "console/run_state.h"
#include "os/path_names.h"
#include "os/small_file.h"
#include "os/state_folder.h"

namespace {

// What is typed stays the user's own.
constexpr mode_t kNewTypedLinesMode = 0600;

}  // namespace

bool typedLinesReadable(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool writeTypedLines(const std::string& path, std::string_view text, const RunState* run) {
  // Without a run there is no saved game to guard, and the write alone decides.
  if (run && isSavedGame(*run, path)) return false;
  if (std::string folder = splitPath(path).folder; folder != "." && folder != "/")
    makeFolders(folder);
  return !writeSmallFile(path, text, kNewTypedLinesMode);
}
