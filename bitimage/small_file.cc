#include "bitimage/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "bitimage/temporary_file.h"

namespace {

constexpr const char* kNotRegular = "not a regular file";

bool failWith(int error, std::string& why) {
  why = std::strerror(error);
  return false;
}

// What the file written under `name` in `folder` takes from what stands
// there: a regular file gives its permission bits, owner and group; a
// symbolic link, which is replaced, or no file at all leaves `mode` as the
// caller set it. Anything else (a folder, a device, a FIFO, a socket) is
// refused.
bool lookFor(int folder, const std::string& name, mode_t& mode, std::optional<FileOwner>& owner,
             std::string& why) {
  struct stat info;
  if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT || failWith(errno, why);
  if (S_ISLNK(info.st_mode)) return true;
  if (!S_ISREG(info.st_mode)) {
    why = kNotRegular;
    return false;
  }
  mode = info.st_mode & 0777;
  owner = FileOwner{info.st_uid, info.st_gid};
  return true;
}

}  // namespace

std::optional<FileId> fileIdOf(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}

bool readSmallFile(const std::string& path, std::size_t maxBytes, std::string& contents,
                   std::string& why) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return failWith(errno, why);
  struct stat info;
  if (fstat(fd, &info) != 0) {
    int error = errno;
    close(fd);
    return failWith(error, why);
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    if (S_ISDIR(info.st_mode)) return failWith(EISDIR, why);
    why = kNotRegular;
    return false;
  }
  bool read = readSmallStream(fd, maxBytes, contents, why);
  close(fd);
  return read;
}

bool readSmallStream(int fd, std::size_t maxBytes, std::string& contents, std::string& why) {
  std::string read;
  char block[4096];
  for (;;) {
    ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failWith(errno, why);
    if (got == 0) break;
    read.append(block, static_cast<std::size_t>(got));
    if (read.size() > maxBytes) {
      why = "larger than " + std::to_string(maxBytes) + " bytes";
      return false;
    }
  }
  contents = std::move(read);
  return true;
}

bool writeSmallFile(const std::string& path, std::string_view contents, std::string& why,
                    std::optional<mode_t> newMode) {
  std::size_t slash = path.rfind('/');
  std::string folderPath = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) name = ".";  // a path that ends in '/' names a folder
  int folder = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return failWith(errno, why);
  mode_t mode = newMode ? *newMode : newFileMode();
  std::optional<FileOwner> owner;
  bool written = lookFor(folder, name, mode, owner, why);
  if (written) {
    auto bytes = reinterpret_cast<const uint8_t*>(contents.data());
    written = writeWholeFile(folder, name, {bytes, contents.size()}, mode, owner) ||
              failWith(errno, why);
  }
  close(folder);
  return written;
}
