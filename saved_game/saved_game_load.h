// Loading the saved game: the file the path leads to, opened without
// following a link planted since and without waiting on a FIFO, read whole
// into a bit image.
#pragma once

#include <string>

#include "bits/bit_image.h"
#include "bits/bit_search.h"
#include "files/descriptor.h"
#include "files/failure.h"
#include "saved_game/saved_game_file.h"

/// Opens the saved game at `path` for reading into `fd` as loadBitImage
/// does, and tells in `file` which file it is; kOpen, with errno, when it
/// cannot.
Failure openSavedGame(const std::string& path, SavedGameFile& file, Descriptor& fd);

/// Reads the regular file at `path` whole into `image`, a new image at
/// position 0, and tells in `file` which file that was (see
/// saved_game_file.h), unpacking on up to `cores` cores. A `search` given
/// is run over the image's characters as they are made, the cursor left
/// alone. On failure `image` is none and
/// the step that failed is kOpen (no regular file could be opened under the
/// path), kTooLarge (its bit count does not fit the image's length),
/// kNoMemory (for the image), kNoMemoryForData (for its bit characters or
/// the blocks it is read in) or kRead (a read failed, or the file changed size meanwhile), each with the
/// errno of that moment.
Failure loadBitImage(const std::string& path, SavedGameFile& file, BitImageHandle& image,
                     BitSearch* search = nullptr, int cores = 1);
BitImageHandle loadBitImage(const std::string& path);
