// Loading the saved game: the file the path leads to, opened without
// following a link planted since and without waiting on a FIFO, read whole
// into a bit image.
#pragma once

#include <string>

#include "bits/bit_image.h"
#include "bits/bit_search.h"
#include "os/descriptor.h"
#include "save/saved_game_file.h"

/// The step at which a load failed.
enum class LoadStep {
  kNone,          // loaded
  kOpen,          // no regular file could be opened under the path
  kTooLarge,      // its bit count does not fit the image's length
  kNoStructures,  // no memory for the image
  kNoBits,        // no memory for its bit characters
  kRead,          // a read failed, or the file changed size meanwhile
};

/// Opens the saved game at `path` for reading as loadBitImage does, and
/// tells in `file` which file it is; none when it cannot (LoadStep::kOpen).
Descriptor openSavedGame(const std::string& path, SavedGameFile& file);

/// Reads the regular file at `path` whole into a new image at position 0,
/// and tells in `file` which file that was (see saved_game_file.h). A
/// `search` given is run over the image's characters as they are made, the
/// cursor left alone. Null on failure, with the step that failed in `failed`.
BitImageHandle loadBitImage(const std::string& path, SavedGameFile& file, LoadStep& failed,
                            BitSearch* search = nullptr);
BitImageHandle loadBitImage(const std::string& path);
