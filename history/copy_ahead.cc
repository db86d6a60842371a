#include "history/copy_ahead.h"

#include <pthread.h>

#include <cerrno>

#include "files/file_identity.h"
#include "history/private_copy.h"
#include "process/work_crew.h"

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
  ahead->made = !writePrivateCopy(ahead->source.fd, ahead->history.fd, ahead->copy);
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

Failure startCopyAhead(Descriptor history, Descriptor source, const struct stat& info,
                       CopyAheadHandle& ahead) {
  ahead = nullptr;
  if (!history || !source) return Failure(FailedStep::kOpen, EBADF);
  if (!S_ISREG(info.st_mode) || info.st_size < kCopyAheadBytes) return Failure{};
  CopyAheadHandle started(new CopyAhead);
  started->history = std::move(history);
  started->source = std::move(source);
  started->copied = identityOf(info);
  started->running = startQuietThread(started->thread, makeCopy, started.get());
  if (!started->running) return Failure(FailedStep::kNoMemory, 0, "no thread could start");
  ahead = std::move(started);
  return Failure{};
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
