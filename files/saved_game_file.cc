/*
 * Walks a path one name at a time, holding the current folder open by descriptor, until the last
 * name is found or turns out to be missing. Links are followed here rather than by the system: the
 * names of a target go in front of those still to be walked. The result pairs the open folder with
 * the last name in it. The later check walks the path afresh and compares both that outcome and
 * the held name with the recorded identity.
 */
#include "files/saved_game_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <utility>
#include <vector>

#include "files/path_names.h"

namespace {

// As many links as the system itself follows in one path.
constexpr int kMaxLinks = 40;

// The target of the link `name` in `folder`, however long.
bool readLinkAt(int folder, const std::string& name, std::string& target) {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t got = readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
    if (got < 0) return false;
    // A result that fills the buffer may be cut short, so 256 bytes in a buffer of 256 means
    // another try with 512.
    if (static_cast<std::size_t>(got) < buffer.size()) {
      target.assign(buffer.data(), static_cast<std::size_t>(got));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

int openFolder(int at, const char* name) {
  // O_NOFOLLOW refuses a name that became a link after fstatat looked at it.
  return openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

bool locateSavedGame(const std::string& path, SavedGameFile& file) {
  file.path = path;
  file.exists = false;
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  std::deque<std::string> rest = namesOf(path);
  bool fromRoot = path[0] == '/';
  Descriptor folder(openFolder(AT_FDCWD, fromRoot ? "/" : "."));
  std::string shown = fromRoot ? "/" : "";
  if (rest.empty()) rest.push_back(".");  // the root itself
  int links = 0;
  while (folder.fd >= 0) {
    std::string name = std::move(rest.front());
    rest.pop_front();
    struct stat info;
    if (fstatat(folder.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      // Only the last name may be missing; a missing folder on the way is a failure.
      if (errno != ENOENT || !rest.empty()) return false;
      file.folder = std::move(folder);
      file.name = std::move(name);
      file.folderShown = std::move(shown);
      return true;
    }
    if (S_ISLNK(info.st_mode)) {
      std::string target;
      if (++links > kMaxLinks) {
        errno = ELOOP;
        return false;
      }
      if (!readLinkAt(folder.fd, name, target)) return false;
      if (target.empty()) {
        errno = ENOENT;
        return false;
      }
      std::deque<std::string> inner = namesOf(target);
      if (inner.empty()) inner.push_back(".");
      // A link to x/y with z still to walk leaves x, y, z. A relative target starts from the
      // folder holding the link, so the folder changes only for an absolute one.
      rest.insert(rest.begin(), inner.begin(), inner.end());
      if (target[0] == '/') {
        folder = Descriptor(openFolder(AT_FDCWD, "/"));
        shown = "/";
      }
      continue;
    }
    if (rest.empty()) {
      file.folder = std::move(folder);
      file.name = std::move(name);
      file.folderShown = std::move(shown);
      file.exists = true;
      file.type = info.st_mode & S_IFMT;
      file.identity = identityOf(info);
      return true;
    }
    if (!S_ISDIR(info.st_mode)) {
      errno = ENOTDIR;
      return false;
    }
    // A failed open ends the loop, and the walk returns false.
    folder = Descriptor(openFolder(folder.fd, name.c_str()));
    shown += name + "/";
  }
  return false;
}

SavedGameCheck checkSavedGame(const SavedGameFile& file) {
  SavedGameFile now;
  if (!locateSavedGame(file.path, now) || !now.exists) return SavedGameCheck::kChanged;
  if (now.type != S_IFREG) return SavedGameCheck::kNotRegular;
  if (!sameIdentity(now.identity, file.identity)) return SavedGameCheck::kChanged;
  // The path may lead to the file by a new way while its own name in the
  // held folder now stands for something else: the save works on that name.
  struct stat held;
  if (fstatat(file.folder.fd, file.name.c_str(), &held, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(held.st_mode) || !sameIdentity(identityOf(held), file.identity))
    return SavedGameCheck::kChanged;
  return SavedGameCheck::kUnchanged;
}
