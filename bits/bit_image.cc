/*
 * Keeps a bit image as one character per bit, with a length and a cursor, and creates, frees,
 * reads, writes and seeks it. Creation allocates the structure and then its buffer; makeBitImage
 * also unpacks the given bytes into it. Reads and writes start at the cursor, stop at the length
 * and advance by what they moved, while seekBits alone may put the cursor past the end. A short
 * transfer is reported through the caller's NoteSink.
 */
#include "bits/bit_image.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bits/bit_packing.h"

namespace {

// A large image is touched page by page as it fills; on huge pages that
// costs a small fraction of the faults of ordinary ones.
char* allocateBits(std::size_t length) {
  std::size_t bytes = bitBufferBytes(length);
  if (bytes < kHugePageBytes) return static_cast<char*>(std::malloc(bytes));
  void* memory = std::aligned_alloc(kHugePageBytes, bytes);
#ifdef MADV_HUGEPAGE
  // This is only a hint: the memory is usable whether or not the call succeeds, so its result is
  // not looked at.
  if (memory) madvise(memory, bytes, MADV_HUGEPAGE);
#endif
  return static_cast<char*>(memory);
}

BitImage* newImage(std::size_t byteCount, ImageShortage& shortage) {
  auto* image = static_cast<BitImage*>(std::malloc(sizeof(BitImage)));
  if (!image) {
    shortage = ImageShortage::kStructures;
    return nullptr;
  }
  image->position = 0;
  // The bit count must fit int32_t, so byteCount may be at most 268435455.
  image->length = static_cast<int32_t>(byteCount * 8);
  image->bits = allocateBits(byteCount * 8);
  if (!image->bits) {
    std::free(image);
    shortage = ImageShortage::kBits;
    return nullptr;
  }
  shortage = ImageShortage::kNone;
  return image;
}

}  // namespace

std::size_t bitBufferBytes(std::size_t length) {
  std::size_t bytes = length + kSpareBits;
  if (bytes < kHugePageBytes) return bytes;
  // Rounding up to whole huge pages gives aligned_alloc a size that is a multiple of its
  // alignment.
  return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

void BitImageDeleter::operator()(BitImage* image) const {
  if (!image) return;
  // Both malloc and aligned_alloc memory is released with free, so the buffer's size does not
  // matter here.
  std::free(image->bits);
  std::free(image);
}

BitImageHandle newBitImage(std::size_t byteCount, ImageShortage& shortage) {
  return BitImageHandle(newImage(byteCount, shortage));
}

BitImageHandle makeBitImage(std::span<const uint8_t> bytes) {
  // A null handle stands for too many bytes as well as for a failed allocation; the kind of
  // shortage is not passed on.
  if (static_cast<int64_t>(bytes.size()) >= kTooLargeFileBytes) return nullptr;
  ImageShortage shortage;
  BitImageHandle image(newImage(bytes.size(), shortage));
  if (image) unpackBytes(bytes.data(), bytes.size(), image->bits);
  return image;
}

void passNote(const NoteSink& sink, NoteKind kind, std::string_view line) {
  if (sink.take) sink.take(sink.context, kind, line);
}

int32_t readBits(char* destination, uint32_t count, BitImage& image, const NoteSink& notes) {
  if (count == 0) return 0;
  // A seek may have left the cursor past the end: length 80 and position 100 give -20, which
  // becomes 0 available.
  int64_t available = std::max<int64_t>(0, int64_t{image.length} - image.position);
  auto copied = static_cast<int32_t>(std::min<int64_t>(count, available));
  if (copied > 0) {
    std::memcpy(destination, image.bits + image.position, static_cast<std::size_t>(copied));
    image.position += copied;
  }
  // A full read returns 0, a short one the number copied: 8 bits asked for at position 76 of 80
  // copy 4 and return 4.
  if (copied == static_cast<int64_t>(count)) return 0;
  passNote(notes, NoteKind::kError, "ERROR: read past end of file");
  return copied;
}

int32_t writeBits(const char* source, uint32_t count, BitImage& image, const NoteSink& notes) {
  if (count == 0) return 0;
  int64_t available = std::max<int64_t>(0, int64_t{image.length} - image.position);
  auto stored = static_cast<int32_t>(std::min<int64_t>(count, available));
  if (stored > 0) {
    std::memcpy(image.bits + image.position, source, static_cast<std::size_t>(stored));
    image.position += stored;
  }
  if (stored == static_cast<int64_t>(count)) return 0;
  passNote(notes, NoteKind::kError, "ERROR: write past end of file (extend unsupported)");
  return stored;
}

int32_t seekBits(BitImage& image, int32_t offset, uint32_t origin) {
  int64_t base;
  switch (origin) {
    case seekFromStart: base = 0; break;
    case seekFromCurrent: base = image.position; break;
    case seekFromEnd: base = image.length; break;
    default: return -1;
  }
  // The sum is taken in 64 bits so that it cannot overflow before the range check. With length 80,
  // an offset of -8 from the end gives 72. A refused seek leaves the cursor where it was.
  int64_t target = base + offset;
  if (target < 0 || target > INT32_MAX) return -1;
  int32_t previous = image.position;
  image.position = static_cast<int32_t>(target);
  return previous;
}
