// Removing a file from a folder without waiting for its blocks to be freed.
//
// A large file that a save or the history removes (the old backup a save
// replaced, a copy the history no longer keeps) is opened before its name
// goes, and that descriptor is closed by one of the run's freeing threads
// (process/freeing_threads.h) while the run goes on.
#pragma once

#include <string>

#include "files/failure.h"

/// Removes `name` from `folder` as unlinkat does (kWrite, with errno, when
/// it fails), freeing what a large regular file held meanwhile, on another
/// thread of the run's RemovedFiles where there is one.
Failure removeFile(int folder, const std::string& name);
