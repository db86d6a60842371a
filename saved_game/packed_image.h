// The image packed back into the bytes of the saved game, as the save
// writes them into its new file.
#pragma once

#include <cstdint>

#include "bits/bit_image.h"
#include "files/failure.h"

/// Writes the image packed into bytes to `fd` from its start; tells how
/// many bytes that was, and the 0-bits that end it on a whole byte once the
/// last byte is reached. Characters that are no bits are skipped. kWrite,
/// with errno, when a write fails; kNoMemory when there is none to pack
/// into. The disk is asked to start on the bytes as they are written; the
/// caller's fsync still makes them safe. A large image is packed on up to
/// `cores` cores.
Failure writePackedImage(int fd, const BitImage& image, int& paddedBits, int64_t& written,
                         int cores);
