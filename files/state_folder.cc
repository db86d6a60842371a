/*
 * Names the state folder from the environment, and separately creates the missing folders of a
 * path from the top down.
 */
#include "files/state_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace {

constexpr mode_t kPrivateFolder = 0700;

// Makes one folder; one that is there already is no failure.
bool makeFolder(const std::string& path) {
  // The umask can clear bits of mkdir's mode, so chmod sets them; a folder already there keeps its
  // own.
  if (mkdir(path.c_str(), kPrivateFolder) == 0) return chmod(path.c_str(), kPrivateFolder) == 0;
  return errno == EEXIST;
}

}  // namespace

std::string stateFolderPath() {
  // The base directory rules ignore a relative path.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
    return std::string(state) + "/tavrin";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/.local/state/tavrin";
  return "";
}

bool makeFolders(const std::string& path) {
  // Starting at 1 skips the root: /a/b/c makes /a and /a/b here.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    if (!makeFolder(path.substr(0, slash))) return false;
  if (!makeFolder(path)) return false;
  struct stat info;
  // EEXIST also comes for a plain file, so the type decides.
  if (stat(path.c_str(), &info) != 0) return false;
  if (S_ISDIR(info.st_mode)) return true;
  errno = ENOTDIR;
  return false;
}
