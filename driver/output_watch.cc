#include "driver/output_watch.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

ssize_t writeWatched(void* cookie, const char* bytes, std::size_t count) {
  auto& watch = *static_cast<OutputWatch*>(cookie);
  std::size_t done = 0;
  while (done < count) {
    ssize_t written = write(watch.fd, bytes + done, count - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (watch.firstError == 0) watch.firstError = written < 0 ? errno : EIO;
      return -1;
    }
    done += static_cast<std::size_t>(written);
  }
  return static_cast<ssize_t>(count);
}

}  // namespace

std::FILE* openWatchedOutput(int fd, OutputWatch& watch) {
  watch.fd = fd;
  std::FILE* out = fopencookie(&watch, "w", {nullptr, writeWatched, nullptr, nullptr});
  if (out && isatty(fd)) setvbuf(out, nullptr, _IOLBF, BUFSIZ);
  return out;
}

void reportLostOutput(std::FILE* out, const OutputWatch& watch, std::FILE* err) {
  std::fflush(out);
  if (watch.firstError == 0 && !std::ferror(out)) return;
  std::fprintf(err, "WARNING: could not write standard output: %s\n",
               std::strerror(watch.firstError != 0 ? watch.firstError : EIO));
}
