/*
 * Follows a path to a saved game name by name, holding the current folder by descriptor, and later
 * tells whether the path still leads to the same file. locateSavedGame resolves links itself, so
 * SavedGameFile ends up with the real folder, the last name in it and, if the file exists, its
 * identity. checkSavedGame walks the path anew and compares identities, so it needs a
 * SavedGameFile that an earlier successful lookup filled.
 */
#include "bitimage/saved_game_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <utility>
#include <vector>

namespace {

// As many links as the system itself follows in one path.
constexpr int kMaxLinks = 40;

// The names of a path, in order; a path that ends in '/' ends in ".", so
// that its last name must be a folder.
std::deque<std::string> namesOf(const std::string& path) {
  // For "a//b/" the names are a, b and "."; the empty stretch between two slashes gives none.
  std::deque<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) names.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  if (!path.empty() && path.back() == '/') names.push_back(".");
  return names;
}

// The target of the link `name` in `folder`, however long.
bool readLinkAt(int folder, const std::string& name, std::string& target) {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t got = readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
    if (got < 0) return false;
    // readlinkat cuts a long target without saying so; a result that fills the buffer may be cut,
    // so it is read again into a larger one.
    if (static_cast<std::size_t>(got) < buffer.size()) {
      target.assign(buffer.data(), static_cast<std::size_t>(got));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

int openFolder(int at, const char* name) {
  // O_PATH needs no read permission on the folder. O_NOFOLLOW makes the open fail if a link has
  // taken the folder's place since it was examined.
  return openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

FolderDescriptor::FolderDescriptor(FolderDescriptor&& other) noexcept
    : fd(std::exchange(other.fd, -1)) {}

FolderDescriptor& FolderDescriptor::operator=(FolderDescriptor&& other) noexcept {
  // Without this test a self-move would close the descriptor it is meant to keep.
  if (this != &other) {
    if (fd >= 0) close(fd);
    fd = std::exchange(other.fd, -1);
  }
  return *this;
}

FolderDescriptor::~FolderDescriptor() {
  if (fd >= 0) close(fd);
}

bool locateSavedGame(const std::string& path, SavedGameFile& file) {
  file.path = path;
  file.exists = false;
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  std::deque<std::string> rest = namesOf(path);
  bool fromRoot = path[0] == '/';
  FolderDescriptor folder(openFolder(AT_FDCWD, fromRoot ? "/" : "."));
  std::string shown = fromRoot ? "/" : "";
  if (rest.empty()) rest.push_back(".");  // the root itself
  int links = 0;
  // `rest` holds a name at the start of each turn: a turn that goes on has either put in a link's
  // names or found more left.
  while (folder.fd >= 0) {
    std::string name = std::move(rest.front());
    rest.pop_front();
    struct stat info;
    if (fstatat(folder.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      // A missing last name is still a success, with `exists` false, because its folder is known.
      // A missing name earlier in the path is a failure.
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
      // The link's names go before those left: if b links to c/d, then a/b/e goes on as c/d/e from
      // folder a.
      rest.insert(rest.begin(), inner.begin(), inner.end());
      if (target[0] == '/') {
        folder = FolderDescriptor(openFolder(AT_FDCWD, "/"));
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
    folder = FolderDescriptor(openFolder(folder.fd, name.c_str()));
    shown += name + "/";
  }
  // Reached only when a folder on the way couldn't be opened.
  return false;
}

FileIdentity identityOf(const struct stat& info) {
  return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

namespace {

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool sameIdentity(const FileIdentity& a, const FileIdentity& b) {
  // The change time also catches a write after which the modification time was set back.
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         sameTime(a.modified, b.modified) && sameTime(a.changed, b.changed);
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
