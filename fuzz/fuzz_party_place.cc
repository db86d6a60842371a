// Arbitrary bytes as the record of where a save left the party. The reader
// never crashes; a record it accepts, written again, reads back to the same
// place, and is written the same way a second time. Checked against a
// small image, with its own path and identity so that every bit it names
// reaches the hash, it never reads past the image.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bits/bit_image.h"
#include "records/party_place.h"

namespace {

constexpr int32_t kImageBits = 8 * 600;

void check(bool condition) {
  if (!condition) std::abort();
}

bool samePlace(const PartyPlace& a, const PartyPlace& b) {
  return a.realPath == b.realPath && sameIdentity(a.identity, b.identity) && a.bit == b.bit &&
         a.firstNames == b.firstNames && a.leaderFindsParty == b.leaderFindsParty &&
         a.partyHash == b.partyHash && a.partyKnown == b.partyKnown && a.content == b.content;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  PartyPlace place;
  if (!readPartyPlace(text, place)) return 0;
  const std::string written = partyPlaceText(place);
  PartyPlace again;
  check(readPartyPlace(written, again));
  check(samePlace(place, again));
  check(partyPlaceText(again) == written);
  static std::vector<char> bits = [] {
    std::vector<char> made(kImageBits + kSpareBits, '0');
    for (std::size_t i = 0; i < made.size(); i += 5) made[i] = '1';
    return made;
  }();
  BitImage image{bits.data(), 0, kImageBits};
  for (const NameCodes& name : place.firstNames) {
    std::optional<int32_t> slot = slotAtPlace(place, place.realPath, place.identity, image, name);
    check(!slot || (*slot >= 0 && *slot < kPartySize));
  }
  return 0;
}
