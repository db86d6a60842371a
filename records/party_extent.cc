/*
 * Counts in bits from the leader's first one and compares with how many of them the image holds.
 * The sums are made in 64 bits, so positions near the 32-bit limit do not overflow.
 */
#include "records/party_extent.h"

namespace {

// The bit of the party at which bit `index` of `field` in `slot` stands.
int64_t partyBit(int32_t slot, RecordField field, int64_t index) {
  return int64_t{kRecordBits} * slot + fieldLayout(field).bitOffset + index;
}

}  // namespace

int32_t partyBitsInImage(int32_t leaderPosition, int32_t imageLength) {
  int64_t held = int64_t{imageLength} - leaderPosition;
  // A leader position beyond the image holds nothing, not a negative count.
  if (held < 0) return 0;
  return held < kPartyBits ? static_cast<int32_t>(held) : kPartyBits;
}

bool bitPastEnd(int32_t bitsInImage, int32_t slot, RecordField field, int32_t index) {
  return partyBit(slot, field, index) >= bitsInImage;
}

bool fieldPastEnd(int32_t bitsInImage, int32_t slot, RecordField field) {
  return bitPastEnd(bitsInImage, slot, field, fieldLayout(field).width - 1);
}

bool slotPastEnd(int32_t bitsInImage, int32_t slot) {
  return int64_t{kRecordBits} * (slot + 1) > bitsInImage;
}
