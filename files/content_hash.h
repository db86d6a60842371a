// A hash of a file's whole contents, made block by block as a load reads
// it: each block of kContentHashBlock bytes (the last one shorter) is
// hashed on its own, by any thread, and the blocks' hashes are folded in
// the order of the file. The same bytes give the same hash however they
// are read. It tells a file from the copies kept of it without reading
// them again; two lanes of 64 bits each, so that files that differ are
// told apart but for a chance no one meets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// The bytes of one block; every block but the last holds this many.
constexpr std::size_t kContentHashBlock = std::size_t{256} << 10;

/// The hash of some bytes: of one block, or of a whole file.
struct ContentHash {
  uint64_t first = 0;
  uint64_t second = 0;
  bool operator==(const ContentHash&) const = default;
};

/// What a whole file held: its size and its hash.
struct FileContent {
  int64_t size = 0;
  ContentHash hash;
};

/// The hash of one block of `size` bytes.
ContentHash blockContentHash(const uint8_t* bytes, std::size_t size);

/// The hash of a whole file, folded from its blocks' hashes in order.
struct ContentHasher {
  ContentHash folded{0x243f6a8885a308d3u, 0x13198a2e03707344u};
  uint64_t bytes = 0;
};

/// Folds in the next block, `block` the hash of `size` bytes.
void addBlock(ContentHasher& hasher, const ContentHash& block, std::size_t size);

/// The hash of all the blocks added.
ContentHash finalHash(const ContentHasher& hasher);

/// The hash of `bytes` as a whole file, in blocks as a load reads them.
ContentHash contentHashOf(std::string_view bytes);

/// 32 hexadecimal digits, `first` before `second`.
std::string contentHashText(const ContentHash& hash);

/// Reads what contentHashText writes, and nothing else.
bool readContentHash(std::string_view text, ContentHash& hash);
