// The whole party as one JSON document, as --json prints it and --apply
// reads it: the saved game's path as given, the bit at which the party
// begins, and the members in slot order, each a member object with its
// slot and its first bit after the tail.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "documents/member_document.h"
#include "records/character_record.h"

/// The longest party document the reader takes, in bytes: four members'.
constexpr std::size_t kMaxPartyDocument = kPartySize * kMaxMemberDocument;

/// The party document of `party`, found at `partyBit` of the saved game
/// named `file`, as text ending with a line feed.
std::string partyDocument(const Party& party, const std::string& file, int32_t partyBit);

/// The members a party document gives, each in its slot; the slots it
/// does not name hold none.
struct PartyMembers {
  std::array<std::optional<CharacterRecord>, kPartySize> slots;
};

/// Reads a party document: its format, and 1 to 4 members, each with a
/// slot from 0 to 3 of its own and read as IMPORT reads a member document.
/// The party's "file" and "party_bit" and each member's "bit" say where
/// the document came from: when given, a string and integers of 0 or more,
/// never compared with the saved game. Nothing but blanks may follow the
/// document, a NUL byte neither. False when `text` is none, with a short
/// cause that names the member's slot and the key; `members` is then as it
/// was.
bool readPartyDocument(std::string_view text, PartyMembers& members, std::string& cause);

/// Puts the members into `party`, each in its slot. A slot that runs past
/// the end of the file, which holds `bitsInFile` of the party's bits,
/// takes its member only when every field with a bit past the end is as
/// `party` holds it, and a member whose first name differs from the one
/// there only when the search can meet it. False, with IMPORT's cause for
/// such a slot and nothing changed, when one does not.
bool applyPartyMembers(const PartyMembers& members, int32_t bitsInFile, Party& party,
                       std::string& cause);
