// The party as the saved game holds it: four records back to back, slot 0,
// the leader, first, from a bit position that the search for the leader
// gives. Decoding reads them from there and encoding writes them over the
// same bits, so that after a swap the records land in their new order.
#pragma once

#include <cstdint>

#include "bits/bit_image.h"
#include "records/character_record.h"

/// Fills the party from the four records that begin at bit `leaderPosition`
/// and leaves the cursor right behind the last one. In debug mode each
/// record first hands the trace "RC:%08X" with its start to `notes`. Bits
/// that lie past the end of the image read as '0', their errors handed to
/// `notes` in the order they arise.
void decodeParty(BitImage& image, int32_t leaderPosition, Party& party, bool debugMode,
                 const NoteSink& notes);

/// Writes the party's four records over the bits from `leaderPosition` on
/// and leaves the cursor right behind them; bits past the end of the image
/// are dropped, their errors handed to `notes`.
void encodeParty(BitImage& image, int32_t leaderPosition, const Party& party,
                 const NoteSink& notes);
