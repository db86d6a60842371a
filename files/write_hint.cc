/*
 * Starts writeback in steps; shorter advances leave `started` alone and so add up.
 */
#include "files/write_hint.h"

#include <fcntl.h>

void startWriteback(int fd, int64_t& started, int64_t written) {
  if (written - started < kWritebackStep) return;
  sync_file_range(fd, started, written - started, SYNC_FILE_RANGE_WRITE);
  started = written;
}
