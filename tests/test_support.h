// Helpers shared by the unit and end-to-end tests: a temporary directory
// that is removed whatever happens, streams over text, whole-file reads and
// writes, and the byte and bit texts that several tests build.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace testing_support {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrin-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  /// The names in the directory, sorted.
  std::vector<std::string> list() const { return listOf(path_); }
  /// The names in any directory, sorted.
  static std::vector<std::string> listOf(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

/// Sets an environment variable for one test and restores it after.
class ScopedVariable {
 public:
  explicit ScopedVariable(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) saved_ = value;
  }
  ~ScopedVariable() {
    if (saved_.empty()) unsetenv(name_);
    else setenv(name_, saved_.c_str(), 1);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::string saved_;
};

/// Enters a folder for one test and goes back to the one it left when it
/// ends, whether its checks pass or an assertion returns early.
class ScopedWorkingFolder {
 public:
  explicit ScopedWorkingFolder(const std::string& path)
      : left_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
        entered_(left_ >= 0 && chdir(path.c_str()) == 0) {}
  ~ScopedWorkingFolder() {
    if (left_ < 0) return;
    if (entered_ && fchdir(left_) != 0) std::abort();  // every later test would run elsewhere
    close(left_);
  }
  ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
  ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

  /// Whether the folder was entered.
  bool entered() const { return entered_; }

 private:
  int left_;
  bool entered_;
};

/// A FILE* that writes into memory; text() returns what was written so far.
class CapturedStream {
 public:
  CapturedStream() : stream_(open_memstream(&buffer_, &size_)) {}
  ~CapturedStream() {
    std::fclose(stream_);
    std::free(buffer_);
  }
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;

  std::FILE* get() const { return stream_; }
  std::string text() {
    std::fflush(stream_);
    return std::string(buffer_, size_);
  }

 private:
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* stream_;
};

/// A FILE* that is a terminal (the far side of a pseudo-terminal, with no
/// output processing); text() returns what reached the terminal so far.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    int terminal = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (terminal < 0) return;
    termios mode;
    tcgetattr(terminal, &mode);
    cfmakeraw(&mode);
    tcsetattr(terminal, TCSANOW, &mode);
    stream_ = fdopen(terminal, "w");
  }
  ~PseudoTerminal() {
    if (stream_) std::fclose(stream_);
    if (master_ >= 0) close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  /// Null when no pseudo-terminal could be had.
  std::FILE* get() const { return stream_; }
  std::string text() {
    std::fflush(stream_);
    pollfd ready = {master_, POLLIN, 0};
    char buffer[4096];
    while (poll(&ready, 1, 50) > 0 && (ready.revents & POLLIN)) {
      ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) break;
      seen_.append(buffer, static_cast<std::size_t>(got));
    }
    return seen_;
  }

 private:
  int master_ = -1;
  std::FILE* stream_ = nullptr;
  std::string seen_;
};

/// A stream that reads `text`; the caller closes it.
inline std::FILE* streamOver(const std::string& text) {
  std::FILE* stream = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), stream);
  std::rewind(stream);
  return stream;
}

/// `count` bytes from a fixed generator: the same bytes for the same seed.
inline std::vector<uint8_t> randomBytes(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(generator());
  return bytes;
}

/// The bytes 0x00 to 0xFF in order.
inline std::vector<uint8_t> everyByteValue() {
  std::vector<uint8_t> bytes(256);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

/// The bits of `bytes` as '0' and '1', the most significant bit of each first.
inline std::string bitTextOf(const std::vector<uint8_t>& bytes) {
  std::string text;
  text.reserve(8 * bytes.size());
  for (uint8_t byte : bytes)
    for (int bit = 7; bit >= 0; --bit) text += (byte >> bit) & 1 ? '1' : '0';
  return text;
}

inline std::vector<uint8_t> readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void writeFileText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string readFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

/// Every path below `path`, sorted, links not followed.
inline std::vector<std::string> everythingBelow(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
    names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

/// Leaves a socket at `path` (bound, then closed); false when it cannot.
inline bool makeSocketAt(const std::string& path) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  path.copy(address.sun_path, path.size());
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) close(fd);
  return bound;
}

// A chain of folders below `base` whose path is longer than the system's
// path limit, made and removed one name at a time.
constexpr int kDeepLevels = 24;
inline const std::string kDeepName = std::string(200, 'd');

/// Makes the chain and returns its path relative to `base`.
inline std::string makeDeepFolder(const std::string& base) {
  std::string relative;
  int folder = open(base.c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 0; level < kDeepLevels && folder >= 0; ++level) {
    mkdirat(folder, kDeepName.c_str(), 0755);
    int next = openat(folder, kDeepName.c_str(), O_RDONLY | O_DIRECTORY);
    close(folder);
    folder = next;
    relative += (level ? "/" : "") + kDeepName;
  }
  if (folder >= 0) close(folder);
  return relative;
}

/// The bottom folder of the chain below `base`, opened; -1 without it.
inline int openDeepFolder(const std::string& base) {
  int folder = open(base.c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 0; level < kDeepLevels && folder >= 0; ++level) {
    int next = openat(folder, kDeepName.c_str(), O_RDONLY | O_DIRECTORY);
    close(folder);
    folder = next;
  }
  return folder;
}

/// Removes the chain and everything in its folders, bottom first: a path
/// this long is more than the library's removal takes.
inline void removeDeepFolder(const std::string& base, int level = 0, int parent = -1) {
  if (level == kDeepLevels) return;
  int above = parent >= 0 ? parent : open(base.c_str(), O_RDONLY | O_DIRECTORY);
  int folder = openat(above, kDeepName.c_str(), O_RDONLY | O_DIRECTORY);
  if (folder >= 0) {
    removeDeepFolder(base, level + 1, folder);
    std::unique_ptr<DIR, int (*)(DIR*)> entries(fdopendir(dup(folder)), closedir);
    while (dirent* entry = entries ? readdir(entries.get()) : nullptr) {
      std::string name = entry->d_name;
      if (name != "." && name != ".." && name != kDeepName) unlinkat(folder, name.c_str(), 0);
    }
    close(folder);
    unlinkat(above, kDeepName.c_str(), AT_REMOVEDIR);
  }
  if (parent < 0) close(above);
}

}  // namespace testing_support
