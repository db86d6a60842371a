#include "driver/output_watch.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/descriptor.h"

namespace {

ssize_t writeWatched(void* cookie, const char* bytes, std::size_t count) {
  auto& watch = *static_cast<OutputWatch*>(cookie);
  const Failure failed = writeAllBytes(watch.fd, reinterpret_cast<const uint8_t*>(bytes), count);
  if (!failed) return static_cast<ssize_t>(count);
  if (watch.firstError == 0) watch.firstError = failed.error;
  return -1;
}

}  // namespace

std::FILE* openWatchedOutput(int fd, OutputWatch& watch) {
  watch.fd = fd;
  // With no close function, fclose() on the stream leaves `fd` open for the caller.
  std::FILE* out = fopencookie(&watch, "w", {nullptr, writeWatched, nullptr, nullptr});
  if (out && isatty(fd)) setvbuf(out, nullptr, _IOLBF, BUFSIZ);
  return out;
}

void reportLostOutput(std::FILE* out, const OutputWatch& watch, std::FILE* err) {
  // Buffered bytes may fail only now, so the flush has to precede the check.
  std::fflush(out);
  if (watch.firstError == 0 && !std::ferror(out)) return;
  std::fprintf(err, "WARNING: could not write standard output: %s\n",
               std::strerror(watch.firstError != 0 ? watch.firstError : EIO));
}
