// The one way to open a regular file: never waiting on a FIFO at the name,
// and keeping the descriptor only when what it opened is a regular file.
#pragma once

#include <sys/stat.h>

#include <string>

#include "files/descriptor.h"
#include "files/failure.h"

/// Opens `name` in `folder` (AT_FDCWD: a path from here) with `flags`
/// (O_RDONLY, O_WRONLY or O_RDWR, and O_NOFOLLOW where a link must not be followed)
/// into `fd` when it is a regular file; `info` tells what was opened, its
/// st_mode 0 when nothing was. Otherwise `fd` holds none, and kOpen comes
/// back with the system's reason, EISDIR for a folder, EINVAL for anything
/// else that is no regular file (errno is left the same).
Failure openRegularFile(int folder, const std::string& name, int flags, Descriptor& fd,
                        struct stat& info);
