// Finding the party: the leader's first name, coded as it stands in a
// record, searched for at every bit position of the image.
#pragma once

#include <cstdint>
#include <string>

#include "bits/bit_image.h"
#include "bits/bit_search.h"
#include "records/character_record.h"

constexpr int32_t kNotFound = -1;
/// A first name as a record holds it: seven characters of seven bits.
constexpr int32_t kNamePatternBits = kFirstNameCharacters * kBitsPerNameCharacter;

/// The 49 bit characters of the first 7 characters of `name` as a record's
/// firstName holds them; a shorter name is padded with NUL codes.
std::string namePattern(const std::string& name);

/// Whether `name` gives no code to search by: its first 7 characters, as
/// a record holds them (bit 7 dropped), are all NUL codes, as those of the
/// empty name are. Such a name finds the first 49 clear bits, whatever
/// lies there.
bool nameHoldsNoCode(const std::string& name);

/// The first bit position at which the image holds the pattern of `name`,
/// or kNotFound; the cursor is left alone.
int32_t firstPositionOf(const BitImage& image, const std::string& name);

/// The same, with the cursor set there; kNotFound, cursor unmoved, when
/// there is none.
int32_t findCharacter(BitImage& image, const std::string& name);

/// Starts a search for the pattern of `name`, to be run over the image's
/// characters as they are made (see loadBitImage).
void startCharacterSearch(BitSearch& search, const std::string& name);

/// What a search of the whole image came to, as findCharacter tells it:
/// where the pattern first begins, with the cursor set there, or kNotFound.
int32_t foundCharacter(BitImage& image, const BitSearch& search);
