#include "save/copy_ahead.h"

#include <pthread.h>

#include "os/work_crew.h"
#include "save/private_copy.h"

struct CopyAhead {
  Descriptor history;  // the folder the copy is made in
  Descriptor source;
  struct stat copied = {};  // the source as it was opened
  TemporaryFile copy;       // goes before the folder's descriptor
  pthread_t thread = {};
  bool running = false;  // the thread is yet to be joined
  bool made = false;     // the copy is whole and synced
};

namespace {

void* makeCopy(void* argument) {
  auto* ahead = static_cast<CopyAhead*>(argument);
  ahead->made = writePrivateCopy(ahead->source.fd, ahead->history.fd, ahead->copy);
  return nullptr;
}

void waitForCopy(CopyAhead& ahead) {
  if (!ahead.running) return;
  pthread_join(ahead.thread, nullptr);
  ahead.running = false;
}

// The same file, neither written to nor grown or cut since it was copied;
// its change time moves with the links a save makes, so it does not count.
bool sameUnchangedFile(const struct stat& was, const struct stat& now) {
  return was.st_dev == now.st_dev && was.st_ino == now.st_ino && was.st_size == now.st_size &&
         was.st_mtim.tv_sec == now.st_mtim.tv_sec && was.st_mtim.tv_nsec == now.st_mtim.tv_nsec;
}

bool sameFolder(int one, int other) {
  struct stat a, b;
  return fstat(one, &a) == 0 && fstat(other, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

}  // namespace

void CopyAheadDeleter::operator()(CopyAhead* ahead) const {
  if (!ahead) return;
  waitForCopy(*ahead);
  delete ahead;
}

CopyAheadHandle startCopyAhead(Descriptor history, Descriptor source, const struct stat& info) {
  if (!history || !source || !S_ISREG(info.st_mode) || info.st_size < kCopyAheadBytes)
    return nullptr;
  CopyAheadHandle ahead(new CopyAhead);
  ahead->history = std::move(history);
  ahead->source = std::move(source);
  ahead->copied = info;
  ahead->running = startQuietThread(ahead->thread, makeCopy, ahead.get());
  if (!ahead->running) return nullptr;
  return ahead;
}

TemporaryFile* takeCopyAhead(CopyAhead& ahead, int history, const struct stat& backup) {
  waitForCopy(ahead);
  if (!ahead.made || !sameUnchangedFile(ahead.copied, backup) ||
      !sameFolder(ahead.history.fd, history))
    return nullptr;
  return &ahead.copy;
}
