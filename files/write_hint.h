// Asking the disk to start on what a long write has written so far.
#pragma once

#include <cstdint>

/// How much is written before the disk is asked to start on it.
constexpr int64_t kWritebackStep = int64_t{8} << 20;

/// Asks the disk to start writing what was written to `fd` since `started`,
/// once that is kWritebackStep or more, and moves `started` to `written`, so
/// that the disk works while the rest is made and the fsync that ends the
/// file finds less to wait for. Only a hint: the fsync still makes the file
/// safe, and tells any failure.
void startWriteback(int fd, int64_t& started, int64_t written);
