// Conversions between runs of bit characters and the values they code.
//
// A run is an array of '0' and '1' characters with a width and no
// terminator. Numbers are stored most significant bit first, or, when wider
// than 8 bits, low byte first: bits 7 to 0, then the high bits. Texts are
// 7-bit character codes, bit 6 first. The number codecs count only '1' as a
// set bit, every other character as a clear one; the text decoder takes each
// character's code minus that of '0' as its bit, so '0' and '1' read as 0 and
// 1, and the sum of a group is kept to its low eight bits.
#pragma once

#include <cstdint>

/// The unsigned number coded by `width` characters, most significant first.
int32_t decodeNumber(const char* run, int32_t width);

/// As decodeNumber for widths up to 8; wider runs hold the low byte first.
int32_t decodeNumberLowByteFirst(const char* run, int32_t width);

/// Decodes `count` 7-bit codes from 7 * count characters into `text`,
/// writing no terminator. Returns 0.
int32_t decodeText(char* text, const char* run, int32_t count);

/// Writes the low `width` bits of `value`, most significant first, and a
/// NUL after them. Returns 0.
int32_t encodeNumber(char* run, int32_t value, uint32_t width);

/// As encodeNumber, with the low byte first for widths above 8. Returns 0.
int32_t encodeNumberLowByteFirst(char* run, int32_t value, int32_t width);

/// Writes bits 6 to 0 of each of `count` character codes: 7 * count
/// characters, no terminator.
void encodeText(char* run, const char* text, int32_t count);
