// Loading the saved game: the file the path leads to, opened without
// following a link planted since and without waiting on a FIFO, read whole
// into a bit image.
#pragma once

#include <cstdio>
#include <string>

#include "bits/bit_image.h"
#include "files/descriptor.h"
#include "files/saved_game_file.h"

/// Opens the saved game at `path` for reading as loadBitImage does, and
/// tells in `file` which file it is. None after printing the load's
/// message on `err`.
Descriptor openSavedGame(const std::string& path, SavedGameFile& file, std::FILE* err = stderr);

/// Reads the regular file at `path` whole into a new image at position 0,
/// and tells in `file` which file that was (see saved_game_file.h).
/// On failure prints its message on `err` and returns null.
BitImageHandle loadBitImage(const std::string& path, SavedGameFile& file,
                            std::FILE* err = stderr);
BitImageHandle loadBitImage(const std::string& path, std::FILE* err = stderr);
