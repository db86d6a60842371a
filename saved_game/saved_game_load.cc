#include "saved_game/saved_game_load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bits/bit_packing.h"
#include "files/content_hash.h"
#include "files/regular_file.h"
#include "process/work_crew.h"

namespace {

// A block as the contents' hash takes it, so that it is made as the file is read.
constexpr std::size_t kReadBlock = kContentHashBlock;
// Blocks read while the crew unpacks the ones read before.
constexpr std::size_t kBlocksPerBatch = 16;

using Buffer = std::unique_ptr<uint8_t, decltype(&std::free)>;

// Blocks of the file as read, each to be searched and unpacked by a job of
// the crew.
struct ReadBatch {
  Buffer bytes{nullptr, &std::free};  // kBlocksPerBatch blocks of kReadBlock
  std::size_t count = 0;              // blocks read
  std::size_t sizes[kBlocksPerBatch] = {};
  std::size_t starts[kBlocksPerBatch] = {};  // where each block begins in the file
  uint8_t leads[kBlocksPerBatch][kSearchLeadBytes] = {};  // the bytes before each
  std::size_t leadCounts[kBlocksPerBatch] = {};
  int64_t found[kBlocksPerBatch] = {};
  ContentHash hashes[kBlocksPerBatch] = {};
  BitImage* image = nullptr;
  const BitSearch* search = nullptr;  // as started, or none
};

void unpackBlock(void* context, std::size_t block) {
  ReadBatch& batch = *static_cast<ReadBatch*>(context);
  const uint8_t* bytes = batch.bytes.get() + block * kReadBlock;
  char* bits = batch.image->bits + 8 * batch.starts[block];
  batch.hashes[block] = blockContentHash(bytes, batch.sizes[block]);
  if (!batch.search) {
    unpackBytes(bytes, batch.sizes[block], bits);
    return;
  }
  batch.found[block] = searchAndUnpackBlock(
      *batch.search, static_cast<int64_t>(batch.starts[block]), batch.leads[block],
      batch.leadCounts[block], bytes, batch.sizes[block], bits);
}

// What the reads have come to so far: the bytes read, and the last of them,
// which lead the next block's search.
struct ReadState {
  std::size_t done = 0;
  std::size_t expected = 0;
  uint8_t tail[kSearchLeadBytes] = {};
  std::size_t tailCount = 0;
};

void keepTail(ReadState& state, const uint8_t* bytes, std::size_t n) {
  std::size_t kept = std::min(kSearchLeadBytes - std::min(n, kSearchLeadBytes), state.tailCount);
  std::memmove(state.tail, state.tail + state.tailCount - kept, kept);
  std::size_t taken = std::min(n, kSearchLeadBytes);
  std::memcpy(state.tail + kept, bytes + n - taken, taken);
  state.tailCount = kept + taken;
}

// Reads the next blocks of the file into `batch`. False on a read error
// and on a file that grew past its measured size or ended short of it.
bool readBatch(int fd, ReadState& state, ReadBatch& batch) {
  batch.count = 0;
  while (batch.count < kBlocksPerBatch) {
    uint8_t* block = batch.bytes.get() + batch.count * kReadBlock;
    // Each block full but the last, as the contents' hash takes them.
    std::size_t n = 0;
    while (n < kReadBlock) {
      ssize_t got = read(fd, block + n, kReadBlock - n);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return false;
      if (got == 0) break;
      n += static_cast<std::size_t>(got);
    }
    if (n == 0) return state.done == state.expected;
    if (n > state.expected - state.done) return false;
    std::size_t i = batch.count++;
    batch.sizes[i] = n;
    batch.starts[i] = state.done;
    std::memcpy(batch.leads[i], state.tail, state.tailCount);
    batch.leadCounts[i] = state.tailCount;
    batch.found[i] = kNothingFound;
    keepTail(state, block, n);
    state.done += n;
  }
  return true;
}

// The blocks' hashes folded into the file's, in the order of the file.
void addHashes(const ReadBatch& batch, ContentHasher& hasher) {
  for (std::size_t i = 0; i < batch.count; ++i) addBlock(hasher, batch.hashes[i], batch.sizes[i]);
}

// The first match the blocks met, as a search of the whole file tells it.
void takeFound(const ReadBatch& batch, BitSearch* search) {
  if (!search) return;
  for (std::size_t i = 0; i < batch.count; ++i)
    if (batch.found[i] != kNothingFound &&
        (search->found == kNothingFound || batch.found[i] < search->found))
      search->found = batch.found[i];
}

// Fills the image from the open file, each batch of blocks unpacked (and
// searched) by the crew while the next one is read. Fails with kRead on a
// read error and on a file that changed size since it was measured, and
// with kNoMemoryForData when the blocks cannot be had, with the errno left
// then; never stores past the buffer.
Failure unpackFile(int fd, BitImage& image, BitSearch* search, int cores,
                   FileContent& content) {
  ReadState state;
  state.expected = static_cast<std::size_t>(image.length) / 8;
  BitSearch started;
  if (search) started = *search;
  ReadBatch batches[2];
  for (ReadBatch& batch : batches) {
    batch.bytes.reset(
        static_cast<uint8_t*>(std::aligned_alloc(4096, kBlocksPerBatch * kReadBlock)));
    if (!batch.bytes) return failedWithErrno(FailedStep::kNoMemoryForData);
    batch.image = &image;
    batch.search = search ? &started : nullptr;
  }
  // Ends before the batches it works on.
  WorkCrewHandle crew = startWorkCrew(crewHelpersFor(state.expected, cores));
  ContentHasher hasher;
  bool read = readBatch(fd, state, batches[0]);
  for (int current = 0; read && batches[current].count > 0; current ^= 1) {
    ReadBatch& batch = batches[current];
    const CrewBatch jobs{batch.count, unpackBlock, &batch};
    postJobs(crew.get(), jobs);
    read = readBatch(fd, state, batches[current ^ 1]);
    finishJobs(crew.get(), jobs);
    takeFound(batch, search);
    addHashes(batch, hasher);
  }
  if (search) search->searched = 8 * static_cast<int64_t>(state.done);
  content = {static_cast<int64_t>(hasher.bytes), finalHash(hasher)};
  return read ? Failure{} : failedWithErrno(FailedStep::kRead);
}

}  // namespace

Failure openSavedGame(const std::string& path, SavedGameFile& file, Descriptor& fd) {
  // The file is opened by its name in the folder the path led to, never
  // through a link that appeared since, and without waiting on a FIFO.
  struct stat info;
  if (Failure failed = locateSavedGame(path, file)) return failed;
  if (!file.exists) return failedWithErrno(FailedStep::kOpen);
  if (Failure failed = openRegularFile(file.folder.fd, file.name, O_RDONLY | O_NOFOLLOW, fd, info))
    return failed;
  file.identity = identityOf(info);
  return Failure{};
}

Failure loadBitImage(const std::string& path, SavedGameFile& file, BitImageHandle& image,
                     BitSearch* search, int cores) {
  image = nullptr;
  file.contentAsLoaded.reset();
  Descriptor fd;
  if (Failure failed = openSavedGame(path, file, fd)) return failed;
  int64_t size = file.identity.size;
  if (size >= kTooLargeFileBytes) return failedWithErrno(FailedStep::kTooLarge);
  ImageShortage shortage;
  BitImageHandle made = newBitImage(static_cast<std::size_t>(size), shortage);
  if (!made)
    return failedWithErrno(shortage == ImageShortage::kStructures ? FailedStep::kNoMemory
                                                                  : FailedStep::kNoMemoryForData);
  FileContent content;
  if (Failure failed = unpackFile(fd.fd, *made, search, cores, content)) return failed;
  file.contentAsLoaded = content;
  image = std::move(made);
  return Failure{};
}

BitImageHandle loadBitImage(const std::string& path) {
  SavedGameFile file;
  BitImageHandle image;
  loadBitImage(path, file, image);
  return image;
}
