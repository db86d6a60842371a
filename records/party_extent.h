// How much of the party the saved game holds. The four records follow one
// another from the leader's first bit; a leader found near the end of the
// file leaves the last of them running past it. Those bits read as 0 and
// are dropped when the party is written back, so nothing may change them.
#pragma once

#include <cstdint>

#include "records/character_record.h"

/// The bits of the whole party.
constexpr int32_t kPartyBits = kPartySize * kRecordBits;

/// How many of the party's bits, counted from the leader's first one, an
/// image of `imageLength` bits holds: kPartyBits when it holds them all.
int32_t partyBitsInImage(int32_t leaderPosition, int32_t imageLength);

/// Whether bit `index` of `field` in slot `slot` lies past the end, in a
/// party of which the image holds `bitsInImage` bits.
bool bitPastEnd(int32_t bitsInImage, int32_t slot, RecordField field, int32_t index);

/// Whether any bit of `field` in slot `slot` lies past the end.
bool fieldPastEnd(int32_t bitsInImage, int32_t slot, RecordField field);

/// Whether any bit of the record in slot `slot` lies past the end.
bool slotPastEnd(int32_t bitsInImage, int32_t slot);
