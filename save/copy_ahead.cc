#include "save/copy_ahead.h"

#include <pthread.h>

#include "os/file_identity.h"
#include "os/work_crew.h"
#include "save/private_copy.h"

struct CopyAhead {
  Descriptor history;  // the folder the copy is made in
  Descriptor source;
  FileIdentity copied;  // the source as it was opened
  TemporaryFile copy;       // goes before the folder's descriptor
  pthread_t thread = {};
  bool running = false;  // the thread is yet to be joined
  bool made = false;     // the copy is whole and synced
  bool unwritten = false;  // the file copied was not written while it was copied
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

bool sameFolder(int one, int other) {
  struct stat a, b;
  return fstat(one, &a) == 0 && fstat(other, &b) == 0 && identityOf(a).id == identityOf(b).id;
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
  ahead->copied = identityOf(info);
  ahead->running = startQuietThread(ahead->thread, makeCopy, ahead.get());
  if (!ahead->running) return nullptr;
  return ahead;
}

void settleCopyAhead(CopyAhead& ahead, int old) {
  waitForCopy(ahead);
  struct stat now;
  ahead.unwritten = old >= 0 && fstat(old, &now) == 0 && sameIdentity(ahead.copied, identityOf(now));
}

TemporaryFile* takeCopyAhead(CopyAhead& ahead, int history, const struct stat& backup) {
  waitForCopy(ahead);
  // The backup's change time moves with the links and renames of the save,
  // so it was looked at before them.
  if (!ahead.made || !ahead.unwritten || !sameUnwrittenFile(ahead.copied, identityOf(backup)) ||
      !sameFolder(ahead.history.fd, history))
    return nullptr;
  return &ahead.copy;
}
