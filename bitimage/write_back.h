// Writing the bit image back into the saved game, keeping the old file.
//
// The new file is written whole beside the saved game under a temporary
// name and synced before anything else is touched; only then does the old
// file take its backup name and the new one move onto the path. At every
// moment the path holds a complete saved game, old or new.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "bitimage/bit_image.h"

/// The backup beside a saved game: the file name cut at its first '.' after
/// the first character, with ".bak" in that place, or ".bak" appended; a path
/// that would be its own backup gets ".bak" appended. The directory is kept.
std::string backupName(const std::string& path);

/// Packs the image into bytes, first character the most significant bit,
/// skipping characters other than '0' and '1' and padding a short last byte
/// with zero bits after a warning. Moves the cursor to the end.
/// Returns 0 after a save; -1 after printing why the saved game was left as
/// it was ("could not open output file" or "could not write output file").
int32_t saveBitImage(const std::string& path, BitImage& image, std::FILE* err = stderr);
