#include "saved_game/packed_image.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bits/bit_packing.h"
#include "files/descriptor.h"
#include "files/write_hint.h"
#include "process/work_crew.h"

namespace {

constexpr std::size_t kWriteBlock = std::size_t{1} << 20;
// Blocks packed while the ones packed before are written.
constexpr std::size_t kBlocksPerBatch = 4;
// Each block is packed by this many jobs, a part each, so that a batch
// keeps as many threads busy as a crew has.
constexpr std::size_t kPartsPerBlock = 4;
using Buffer = std::unique_ptr<uint8_t, decltype(&std::free)>;

// Runs of the image's characters, each packed into its block by a job of the
// crew as far as it holds only bits.
struct PackBatch {
  Buffer bytes{nullptr, &std::free};  // kBlocksPerBatch blocks of kWriteBlock
  std::size_t count = 0;
  int64_t firsts[kBlocksPerBatch] = {};      // each run's first character
  std::size_t lengths[kBlocksPerBatch] = {};  // and its characters
  // bytes of each part packed before a character that is no bit
  std::size_t packed[kBlocksPerBatch][kPartsPerBlock] = {};
  const BitImage* image = nullptr;
};

// Where a part of a run begins, in bytes from the run's start; the parts
// are whole bytes, the last one taking what is left.
std::size_t partStart(std::size_t length, std::size_t part) {
  return std::min(part, kPartsPerBlock) * (length / 8 / kPartsPerBlock);
}

// And where it ends.
std::size_t partEnd(std::size_t length, std::size_t part) {
  return part + 1 == kPartsPerBlock ? length / 8 : partStart(length, part + 1);
}

void packPart(void* context, std::size_t job) {
  PackBatch& batch = *static_cast<PackBatch*>(context);
  const std::size_t block = job / kPartsPerBlock, part = job % kPartsPerBlock;
  const std::size_t length = batch.lengths[block];
  const std::size_t from = partStart(length, part);
  const std::size_t to = partEnd(length, part);
  batch.packed[block][part] =
      packBitRun(batch.image->bits + batch.firsts[block] + 8 * static_cast<int64_t>(from),
                 to - from, batch.bytes.get() + block * kWriteBlock + from);
}

// Whether every part of the block's run was packed whole.
bool packedWhole(const PackBatch& batch, std::size_t block) {
  const std::size_t length = batch.lengths[block];
  if (length % 8 != 0) return false;
  for (std::size_t part = 0; part < kPartsPerBlock; ++part)
    if (batch.packed[block][part] != partEnd(length, part) - partStart(length, part)) return false;
  return true;
}

// How far the writing has come.
struct WriteState {
  int fd;
  const BitImage& image;
  int64_t done = 0;         // characters given to a batch
  int64_t written = 0;      // bytes written
  int64_t started = 0;      // bytes the disk was asked to start on
  PendingByte pending;      // bits short of a byte
  bool packingApart = true;  // false from the first character that is no bit on
  std::vector<uint8_t> block;  // for packing one run at a time from there on
};

void nextBatch(WriteState& state, PackBatch& batch) {
  batch.count = 0;
  const int64_t total = state.image.length;
  while (batch.count < kBlocksPerBatch && state.done < total) {
    auto length = static_cast<std::size_t>(std::min<int64_t>(total - state.done, 8 * kWriteBlock));
    batch.firsts[batch.count] = state.done;
    batch.lengths[batch.count] = length;
    ++batch.count;
    state.done += static_cast<int64_t>(length);
  }
}

Failure writeBytes(WriteState& state, const uint8_t* bytes, std::size_t count) {
  if (Failure failed = writeAllBytes(state.fd, bytes, count)) return failed;
  state.written += static_cast<int64_t>(count);
  startWriteback(state.fd, state.started, state.written);
  return Failure{};
}

// Writes the runs of `batch` in order. A run packed whole is written as it
// was packed; from the first run that holds a character that is no bit on,
// every run is packed again here, one character at a time around such
// characters, since what follows them no longer falls on the same bytes.
Failure writeBatch(WriteState& state, const PackBatch& batch) {
  for (std::size_t i = 0; i < batch.count; ++i) {
    const std::size_t length = batch.lengths[i];
    if (state.packingApart && packedWhole(batch, i)) {
      if (Failure failed = writeBytes(state, batch.bytes.get() + i * kWriteBlock, length / 8))
        return failed;
      continue;
    }
    state.packingApart = false;
    state.block.resize(kWriteBlock + 1);
    std::size_t bytes = packBitCharacters(state.image.bits + batch.firsts[i], length,
                                          state.pending, state.block.data());
    if (Failure failed = writeBytes(state, state.block.data(), bytes)) return failed;
  }
  return Failure{};
}

}  // namespace

Failure writePackedImage(int fd, const BitImage& image, int& paddedBits, int64_t& written,
                         int cores) {
  WriteState state{.fd = fd, .image = image, .pending = {}, .block = {}};
  PackBatch batches[2];
  for (PackBatch& batch : batches) {
    batch.bytes.reset(static_cast<uint8_t*>(std::malloc(kBlocksPerBatch * kWriteBlock)));
    if (!batch.bytes) return failedWithErrno(FailedStep::kNoMemory);
    batch.image = &image;
  }
  // Ends before the batches it works on.
  WorkCrewHandle crew = startWorkCrew(crewHelpersFor(static_cast<std::size_t>(image.length) / 8, cores));
  nextBatch(state, batches[0]);
  finishJobs(crew.get(), CrewBatch{batches[0].count * kPartsPerBlock, packPart, &batches[0]});
  Failure failed;
  for (int current = 0; !failed && batches[current].count > 0; current ^= 1) {
    PackBatch& next = batches[current ^ 1];
    nextBatch(state, next);
    const CrewBatch jobs{state.packingApart ? next.count * kPartsPerBlock : 0, packPart, &next};
    postJobs(crew.get(), jobs);
    failed = writeBatch(state, batches[current]);
    finishJobs(crew.get(), jobs);
  }
  written = state.written;
  if (failed) return failed;
  if (state.pending.count == 0) return Failure{};
  paddedBits = 8 - state.pending.count;
  auto last = static_cast<uint8_t>(state.pending.value << (8 - state.pending.count));
  ++written;
  return writeAllBytes(fd, &last, 1);
}
