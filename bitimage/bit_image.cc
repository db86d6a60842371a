/*
 * Holds a saved game in memory as one char, '0' or '1', for each bit, and reads, writes and seeks
 * over those chars. A load finds and opens the file, refuses it by its size, allocates the buffer
 * from that same size and only then fills it block by block. The size measured at opening
 * therefore governs the later steps. Reads and writes share the image's one position, which they
 * advance by what they copied and which seekBits sets. A failed load reports to the given stream
 * and returns a null handle.
 */
#include "bitimage/bit_image.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "bitimage/shown_text.h"

namespace {

constexpr std::size_t kReadBlock = std::size_t{1} << 20;

// The eight bit characters of every byte value, most significant bit first.
constexpr auto kByteBits = [] {
  std::array<std::array<char, 8>, 256> table{};
  // The shift by 7 - bit puts the top bit first: 0x41 gives the row 01000001.
  for (int value = 0; value < 256; ++value)
    for (int bit = 0; bit < 8; ++bit)
      table[value][bit] = (value >> (7 - bit)) & 1 ? '1' : '0';
  return table;
}();

// `bits` needs room for 8 * count chars; no terminator is written.
void unpackBytes(const uint8_t* bytes, std::size_t count, char* bits) {
  for (std::size_t i = 0; i < count; ++i)
    std::memcpy(bits + 8 * i, kByteBits[bytes[i]].data(), 8);
}

// A large image is touched page by page as it fills; on huge pages that
// costs a small fraction of the faults of ordinary ones.
char* allocateBits(std::size_t length) {
  std::size_t bytes = bitBufferBytes(length);
  if (bytes < kHugePageBytes) return static_cast<char*>(std::malloc(bytes));
  // aligned_alloc wants a size that is a multiple of the alignment, which bitBufferBytes ensures
  // from kHugePageBytes up.
  void* memory = std::aligned_alloc(kHugePageBytes, bytes);
#ifdef MADV_HUGEPAGE
  // Only a hint: if the system declines it, the memory works on ordinary pages, so the result
  // isn't checked.
  if (memory) madvise(memory, bytes, MADV_HUGEPAGE);
#endif
  return static_cast<char*>(memory);
}

BitImage* newImage(std::size_t byteCount, std::FILE* err) {
  // malloc runs no constructor, so the fields are set by hand below, and BitImageDeleter releases
  // both blocks with free.
  auto* image = static_cast<BitImage*>(std::malloc(sizeof(BitImage)));
  if (!image) {
    std::fprintf(err, "ERROR: Could not allocate memory for internal strutures\n");
    return nullptr;
  }
  image->position = 0;
  // The bit count has to fit in int32_t; both callers turn away sizes from kTooLargeFileBytes up
  // before they get here.
  image->length = static_cast<int32_t>(byteCount * 8);
  image->bits = allocateBits(byteCount * 8);
  if (!image->bits) {
    std::free(image);
    std::fprintf(err, "ERROR: Could not allocate memory to unpack saved game\n");
    return nullptr;
  }
  return image;
}

// Fills the image from the open file. Fails on a read error and on a file
// that changed size since it was measured; never stores past the buffer.
bool unpackFile(int fd, BitImage& image) {
  std::size_t expected = static_cast<std::size_t>(image.length) / 8;
  std::unique_ptr<uint8_t, decltype(&std::free)> block(
      static_cast<uint8_t*>(std::aligned_alloc(4096, kReadBlock)), &std::free);
  if (!block) return false;
  std::size_t done = 0;
  for (;;) {
    ssize_t got = read(fd, block.get(), kReadBlock);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    // Fewer bytes than expected at the end mean that the file shrank since it was measured.
    if (got == 0) return done == expected;
    std::size_t n = static_cast<std::size_t>(got);
    // `done` never passes `expected`, so the subtraction can't wrap. The check must stay before
    // the store, which would otherwise overrun the buffer when the file has grown.
    if (n > expected - done) return false;
    unpackBytes(block.get(), n, image.bits + 8 * done);
    done += n;
  }
}

}  // namespace

std::size_t bitBufferBytes(std::size_t length) {
  std::size_t bytes = length + kSpareBits;
  if (bytes < kHugePageBytes) return bytes;
  // Adding one less than a huge page before the division rounds up, yet leaves an exact multiple
  // as it is.
  return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

void BitImageDeleter::operator()(BitImage* image) const {
  if (!image) return;
  std::free(image->bits);
  std::free(image);
}

// The caller owns the descriptor returned. On -1 nothing is left open and `size` is untouched.
int openRegularFile(const std::string& path, int64_t& size) {
  // Non-blocking, so that a FIFO at the path is refused instead of waited on.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd >= 0) close(fd);
    return -1;
  }
  size = info.st_size;
  return fd;
}

int openSavedGame(const std::string& path, SavedGameFile& file, std::FILE* err) {
  // The file is opened by its name in the folder the path led to, never
  // through a link that appeared since, and without waiting on a FIFO.
  int fd = -1;
  struct stat info;
  if (locateSavedGame(path, file) && file.exists)
    fd = openat(file.folder.fd, file.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) {
    std::fprintf(err, "ERROR: Could not open saved game file '%s'\n", shownText(path, err).c_str());
    return -1;
  }
  // The identity is taken from the open descriptor and replaces the one from the path lookup, so
  // it describes the very file whose bytes are read.
  file.identity = identityOf(info);
  return fd;
}

BitImageHandle loadBitImage(const std::string& path, SavedGameFile& file, std::FILE* err) {
  int fd = openSavedGame(path, file, err);
  if (fd < 0) return nullptr;
  int64_t size = file.identity.size;
  if (size >= kTooLargeFileBytes) {
    close(fd);
    std::fprintf(err, "ERROR: saved game file '%s' is too large\n", shownText(path, err).c_str());
    return nullptr;
  }
  BitImageHandle image(newImage(static_cast<std::size_t>(size), err));
  if (!image) {
    close(fd);
    return nullptr;
  }
  bool complete = unpackFile(fd, *image);
  close(fd);
  if (!complete) {
    std::fprintf(err, "ERROR: Could not read saved game file '%s'\n", shownText(path, err).c_str());
    return nullptr;
  }
  return image;
}

// The held folder and the identity go away on return; a caller that needs them later must use the
// overload above.
BitImageHandle loadBitImage(const std::string& path, std::FILE* err) {
  SavedGameFile file;
  return loadBitImage(path, file, err);
}

BitImageHandle makeBitImage(std::span<const uint8_t> bytes) {
  if (static_cast<int64_t>(bytes.size()) >= kTooLargeFileBytes) return nullptr;
  BitImageHandle image(newImage(bytes.size(), stderr));
  if (image) unpackBytes(bytes.data(), bytes.size(), image->bits);
  return image;
}

// Returns 0 when all the bits were copied. A short read returns how many were: with length 48 and
// position 44, asking for 10 copies 4, returns 4 and leaves the position at 48.
int32_t readBits(char* destination, uint32_t count, BitImage& image, std::FILE* err) {
  if (count == 0) return 0;
  // seekBits can leave the position past the end, which makes the difference negative; it then
  // counts as nothing available.
  int64_t available = std::max<int64_t>(0, int64_t{image.length} - image.position);
  auto copied = static_cast<int32_t>(std::min<int64_t>(count, available));
  if (copied > 0) {
    std::memcpy(destination, image.bits + image.position, static_cast<std::size_t>(copied));
    image.position += copied;
  }
  if (copied == static_cast<int64_t>(count)) return 0;
  std::fprintf(err, "ERROR: read past end of file\n");
  return copied;
}

// Follows the same return rule as readBits. The image never grows: what doesn't fit is dropped.
int32_t writeBits(const char* source, uint32_t count, BitImage& image, std::FILE* err) {
  if (count == 0) return 0;
  int64_t available = std::max<int64_t>(0, int64_t{image.length} - image.position);
  auto stored = static_cast<int32_t>(std::min<int64_t>(count, available));
  if (stored > 0) {
    std::memcpy(image.bits + image.position, source, static_cast<std::size_t>(stored));
    image.position += stored;
  }
  if (stored == static_cast<int64_t>(count)) return 0;
  std::fprintf(err, "ERROR: write past end of file (extend unsupported)\n");
  return stored;
}

// Returns the position before the move, or -1 with the position unchanged.
int32_t seekBits(BitImage& image, int32_t offset, uint32_t origin) {
  int64_t base;
  switch (origin) {
    case seekFromStart: base = 0; break;
    case seekFromCurrent: base = image.position; break;
    case seekFromEnd: base = image.length; break;
    default: return -1;
  }
  // Summed in 64 bits so that it can't overflow. An offset of -8 from the end of 48 bits gives 40.
  int64_t target = base + offset;
  if (target < 0 || target > INT32_MAX) return -1;
  int32_t previous = image.position;
  image.position = static_cast<int32_t>(target);
  return previous;
}
