#include "bitimage/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The permission bits of the regular file at `path`, else what a new file gets.
mode_t modeFor(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 0777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool writeAll(int fd, std::string_view contents) {
  while (!contents.empty()) {
    ssize_t written = write(fd, contents.data(), contents.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    if (written == 0) {
      errno = EIO;
      return false;
    }
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

void syncFolder(const std::string& folder) {
  int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // the rename has happened; a failure here changes nothing
  close(fd);
}

bool failWith(int error, std::string& why) {
  why = std::strerror(error);
  return false;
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
    why = "not a regular file";
    return false;
  }
  std::string read;
  char block[4096];
  for (;;) {
    ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int error = errno;
      close(fd);
      return failWith(error, why);
    }
    if (got == 0) break;
    read.append(block, static_cast<std::size_t>(got));
    if (read.size() > maxBytes) {
      close(fd);
      why = "larger than " + std::to_string(maxBytes) + " bytes";
      return false;
    }
  }
  close(fd);
  contents = std::move(read);
  return true;
}

bool writeSmallFile(const std::string& path, std::string_view contents, std::string& why) {
  std::string folder = folderOf(path);
  std::string temporary = folder + ".tavrin-XXXXXX";
  mode_t mode = modeFor(path);
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return failWith(errno, why);
  bool written = fchmod(fd, mode) == 0 && writeAll(fd, contents) && fsync(fd) == 0;
  int error = errno;
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && rename(temporary.c_str(), path.c_str()) == 0) {
    syncFolder(folder);
    return true;
  }
  if (written) error = errno;
  unlink(temporary.c_str());
  return failWith(error, why);
}
