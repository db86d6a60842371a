// Where a save left the party, so that the next run can open it where it
// begins by the first name of any of its members.
//
// The party is found by its leader's first name; after a swap the old
// leader's name is met one record or more into the party, and a search by
// it would open the party there. A save therefore notes the saved game's
// real path, its identity as the save left it, the party's first bit, the
// four first names as saved and a hash of the party's bits. A run by any
// of those names, on a file that is still that version with those bits
// there, opens the party at the noted bit. A record that does not read
// back whole is no record: it only ever helps.
//
// The record is text, one "key value" line each in a fixed order; the
// path is written as hexadecimal digits so that any byte of it survives.
// It holds, too, the hash of the whole file (content_hash.h) where that is
// known, so that a copy the history holds is told from the file without
// reading it; and a copy whose party is not known still has a record, which
// names the saved game it is a copy of. Records of the first version, with
// neither, still read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bits/bit_image.h"
#include "files/content_hash.h"
#include "files/file_identity.h"
#include "records/character_record.h"

/// A first name as the party's records and the search hold it: seven
/// codes of seven bits.
using NameCodes = std::array<uint8_t, kFirstNameCharacters>;

/// The party's place in one version of a saved game.
struct PartyPlace {
  std::string realPath;                          // of the saved game, its links followed
  FileIdentity identity;                         // of that version of the file
  int32_t bit = 0;                               // the party's first bit
  std::array<NameCodes, kPartySize> firstNames{};  // slot by slot
  bool leaderFindsParty = false;                 // a search by slot 0's name meets it at `bit`
  uint64_t partyHash = 0;                        // partyBitsHash of the party's bits
  bool partyKnown = true;                        // false: only the file is recorded, not where
                                                 // the party is in it (bit to partyHash unset)
  std::optional<ContentHash> content;            // of that version's whole contents, when known
};

/// The record of a file whose party is not known: its path and identity,
/// and its contents' hash where given.
PartyPlace fileOnlyPlace(const std::string& realPath, const FileIdentity& identity,
                         const std::optional<ContentHash>& content);

/// The largest record that is read: a path of 32 KiB and the rest.
constexpr std::size_t kMaxPartyPlaceBytes = 66 * 1024;

/// The codes a name given on the command line (already upper-cased) is
/// searched by: its first 7 characters up to its first NUL, NUL codes
/// after, bit 7 of each dropped.
NameCodes nameCodesOf(std::string_view name);

/// The first name of `member` as its record holds it.
NameCodes firstNameCodes(const CharacterRecord& member);

/// A hash (64-bit FNV-1a) of the party's bit characters from `bit` on, as
/// many of its kPartySize records as the image holds.
uint64_t partyBitsHash(const BitImage& image, int32_t bit);

/// The place of `party`, as it stands in `image` from `bit` on.
PartyPlace partyPlaceOf(const Party& party, const BitImage& image, int32_t bit);

/// The record's text.
std::string partyPlaceText(const PartyPlace& place);

/// Reads a record's text; false for anything but a whole, well-formed
/// record, and then `place` may hold part of it.
bool readPartyPlace(std::string_view text, PartyPlace& place);

/// The slot whose first name `name` gives, when `place` still holds for the
/// saved game at `realPath` loaded as `identity` into `image`: the same
/// file in the same version, the party's bits there giving the same hash.
/// None otherwise, and for a record that knows no party.
std::optional<int32_t> slotAtPlace(const PartyPlace& place, const std::string& realPath,
                                   const FileIdentity& identity, const BitImage& image,
                                   const NameCodes& name);
