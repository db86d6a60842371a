// The saved game as a text of bit characters with a cursor.
//
// The editor never interprets the saved game as bytes: the whole file is
// unpacked into one character per bit, '1' for a set bit and '0' for a clear
// one, the most significant bit of each byte first. Every other part of the
// program reads, writes and seeks runs of these characters at the cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

/// The saved-game file unpacked in memory, one character per bit.
struct BitImage {
  char* bits;        // length + kSpareBits characters; only the first length are used
  int32_t position;  // index of the next character readBits or writeBits transfers
  int32_t length;    // eight times the file's size in bytes, fixed once loaded
};

/// Whether a message of the image or of the records traces the work, as
/// debug mode shows it, or tells of an error.
enum class NoteKind {
  kTrace,
  kError,
};

/// Where the image and the records hand their messages, one line at a time
/// without its newline, as they arise: the caller prints them, so that they
/// keep their order among its own lines. A sink without `take` drops them.
struct NoteSink {
  void (*take)(void* context, NoteKind kind, std::string_view line) = nullptr;
  void* context = nullptr;
};

/// Hands `line` to the sink's taker, if it has one.
void passNote(const NoteSink& sink, NoteKind kind, std::string_view line);

/// Origins of seekBits, numbered as the standard I/O library numbers them.
constexpr uint32_t seekFromStart = 0;
constexpr uint32_t seekFromCurrent = 1;
constexpr uint32_t seekFromEnd = 2;

/// Room allocated beyond the last bit character and never touched.
constexpr int32_t kSpareBits = 10;
/// The smallest file whose bit count no longer fits the signed 32-bit length.
constexpr int64_t kTooLargeFileBytes = int64_t{1} << 28;
/// A huge page: the buffer of a large image is made of whole ones.
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

/// The bytes allocated for the buffer of `length` bit characters: at least
/// length + kSpareBits; from kHugePageBytes on, rounded up to whole huge
/// pages.
std::size_t bitBufferBytes(std::size_t length);

struct BitImageDeleter {
  void operator()(BitImage* image) const;
};
/// Owns a BitImage and its buffer; null after a failed load.
using BitImageHandle = std::unique_ptr<BitImage, BitImageDeleter>;

/// What memory a new image could not be given.
enum class ImageShortage {
  kNone,
  kStructures,  // the image itself
  kBits,        // the buffer of its bit characters
};

/// A new image of `byteCount` bytes' worth of characters, cursor at 0, its
/// characters not yet set; `byteCount` must be below kTooLargeFileBytes.
/// Null, with what was short in `shortage`, when memory runs out.
BitImageHandle newBitImage(std::size_t byteCount, ImageShortage& shortage);

/// Unpacks bytes held in memory into a new image; null when they are too
/// many for the length or memory runs out.
BitImageHandle makeBitImage(std::span<const uint8_t> bytes);

/// Copies up to `count` characters from the cursor into `destination`.
/// Returns 0 when all were copied, else the number copied before the end,
/// after handing the error "ERROR: read past end of file" to `notes` once.
int32_t readBits(char* destination, uint32_t count, BitImage& image, const NoteSink& notes);

/// Stores up to `count` characters at the cursor; the image never grows.
/// Returns 0 when all were stored, else the number stored before the end,
/// after handing the error "ERROR: write past end of file (extend
/// unsupported)" to `notes` once.
int32_t writeBits(const char* source, uint32_t count, BitImage& image, const NoteSink& notes);

/// Moves the cursor and returns where it stood before. Returns -1 and leaves
/// the cursor alone for an unknown origin or a target outside 0 to INT32_MAX.
int32_t seekBits(BitImage& image, int32_t offset, uint32_t origin);
