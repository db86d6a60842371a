/*
 * Checks the record's text against a literal sample, in both directions, and then the conditions
 * under which a record may be used. Most tests start from samplePlace and kSampleText, which
 * describe the same place and must be changed together. The reading tests edit the sample text and
 * expect it to be taken or refused; the later ones build a small image and compare hashes and
 * slots on it.
 */
#include "records/party_place.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "records/party_extent.h"

namespace {

NameCodes codes(std::string_view name) { return nameCodesOf(name); }

// The values are picked for their edges: the path has a percent sign, a line feed and a byte that
// is not ASCII, which would break a plain text line, and the change time lies before 1970.
PartyPlace samplePlace() {
  PartyPlace place;
  place.realPath = std::string("/home/ana/g%\n\xff.sav");
  place.identity = {{2049, 1234567}, 4096, {1766700000, 123456789}, {-5, 0}};
  place.bit = 8005;
  place.firstNames = {codes("BRYNNA"), codes("ELSKAR"), codes("TOVIK"), codes("MAELIS")};
  place.leaderFindsParty = true;
  place.partyHash = 0x0123456789abcdefull;
  place.content = ContentHash{0xfedcba9876543210ull, 0x0011223344556677ull};
  return place;
}

// Spelled out by hand instead of built with partyPlaceText, so that a change to the format shows
// up even when writer and reader still agree with each other.
const char* const kSampleText =
    "tavrin-party-place/2\n"
    "path 2f686f6d652f616e612f67250aff2e736176\n"
    "device 2049\n"
    "inode 1234567\n"
    "size 4096\n"
    "modified 1766700000.123456789\n"
    "changed -5.000000000\n"
    "content fedcba98765432100011223344556677\n"
    "bit 8005\n"
    "names 4252594e4e4100 454c534b415200 544f56494b0000 4d41454c495300\n"
    "leader 1\n"
    "hash 0123456789abcdef\n";

// Compares field by field, so that a failure names the field that differs.
void expectSamePlace(const PartyPlace& a, const PartyPlace& b) {
  EXPECT_EQ(a.realPath, b.realPath);
  EXPECT_TRUE(sameIdentity(a.identity, b.identity));
  EXPECT_EQ(a.bit, b.bit);
  EXPECT_EQ(a.firstNames, b.firstNames);
  EXPECT_EQ(a.leaderFindsParty, b.leaderFindsParty);
  EXPECT_EQ(a.partyHash, b.partyHash);
  EXPECT_EQ(a.partyKnown, b.partyKnown);
  EXPECT_EQ(a.content, b.content);
}

TEST(PartyPlace, WritesEveryFieldAndReadsItBack) {
  EXPECT_EQ(partyPlaceText(samplePlace()), kSampleText);
  PartyPlace read;
  ASSERT_TRUE(readPartyPlace(kSampleText, read));
  expectSamePlace(read, samplePlace());
}

TEST(PartyPlace, ARecordOfTheFirstVersionReadsWithoutContent) {
  std::string text = kSampleText;
  // Turns the sample into a record of the first version: the format line changes and the content
  // line goes, from its key up to the key of the next line.
  text.replace(text.find("place/2"), 7, "place/1");
  text.erase(text.find("content "), text.find("bit ") - text.find("content "));
  PartyPlace read;
  ASSERT_TRUE(readPartyPlace(text, read));
  PartyPlace expected = samplePlace();
  expected.content.reset();
  expectSamePlace(read, expected);
  // Only the second version may leave a value unknown.
  for (const char* from : {"bit 8005", "size 4096"}) {
    std::string unknown = text;
    unknown.replace(unknown.find(from), std::strlen(from), std::string(from, 4) + "-");
    EXPECT_FALSE(readPartyPlace(unknown, read)) << from;
  }
}

TEST(PartyPlace, ARecordOfTheFileAloneReadsBackWithoutAParty) {
  const PartyPlace sample = samplePlace();
  const PartyPlace place = fileOnlyPlace(sample.realPath, sample.identity, std::nullopt);
  const std::string text = partyPlaceText(place);
  // The content and the four party values follow one another in the record, so one search covers
  // all five.
  EXPECT_NE(text.find("content -\nbit -\nnames -\nleader -\nhash -\n"), std::string::npos) << text;
  PartyPlace read;
  ASSERT_TRUE(readPartyPlace(text, read));
  expectSamePlace(read, place);
}

// Cuts within a line and cuts between lines are both refused, the latter by the count of lines.
// The longest cut lacks nothing but the last line feed, and even that is no record.
TEST(PartyPlace, ARecordCutShortAnywhereIsNone) {
  const std::string text = kSampleText;
  for (std::size_t length = 0; length < text.size(); ++length) {
    PartyPlace read;
    EXPECT_FALSE(readPartyPlace(text.substr(0, length), read)) << length;
  }
}

// Each case changes one place in the sample, so that a single rule has to refuse it. For instance
// 4294967296 is 2 to the power of 32 and must not wrap to bit 0, and "-5.-00000000" keeps the
// right length, so only the test for the sign catches it. The NUL case gives its length, as the
// string would otherwise end before the NUL.
TEST(PartyPlace, ADamagedRecordIsNone) {
  const struct {
    const char* what;
    std::string from;
    std::string to;
  } cases[] = {
      {"another format", "place/2", "place/3"},
      {"part of the party unknown", "leader 1", "leader -"},
      {"a short content hash", "content fedcba98", "content fedcba9"},
      {"a key renamed", "inode ", "inodes "},
      {"two keys in another order", "device 2049\ninode 1234567", "inode 1234567\ndevice 2049"},
      {"a capital hex digit", "2f686f", "2F686f"},
      {"half a byte of path", "path 2f68", "path 2f6"},
      {"an empty path", "path 2f686f6d652f616e612f67250aff2e736176", "path "},
      {"a negative bit", "bit 8005", "bit -8005"},
      {"a bit past 32 bits", "bit 8005", "bit 4294967296"},
      {"a sign before a number", "size 4096", "size +4096"},
      {"a negative size", "size 4096", "size -4096"},
      {"a blank after a number", "size 4096", "size 4096 "},
      {"ten digits of nanoseconds", ".123456789", ".1234567890"},
      {"negative nanoseconds", "-5.000000000", "-5.-00000000"},
      {"no nanoseconds", "-5.000000000", "-5"},
      {"a code of 8 bits", "425259", "c25259"},
      {"three names", " 4d41454c495300", ""},
      {"leader neither 0 nor 1", "leader 1", "leader 2"},
      {"a short hash", "hash 0123456789abcdef", "hash 0123456789abcde"},
      {"a line more", "hash 0123456789abcdef\n", "hash 0123456789abcdef\nmore\n"},
      {"a carriage return", "leader 1\n", "leader 1\r\n"},
      {"a NUL", "bit 8005", std::string("bit 80\0", 7)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = kSampleText;
    std::size_t at = text.find(c.from);
    // A case whose text is not in the sample would test nothing, and replace would throw on that
    // position.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    PartyPlace read;
    EXPECT_FALSE(readPartyPlace(text, read));
  }
}

TEST(PartyPlace, NameCodesAreTheSearchsOwn) {
  // Five letters, then two NUL codes to fill the seven.
  EXPECT_EQ(codes("TOVIK"), (NameCodes{'T', 'O', 'V', 'I', 'K', 0, 0}));
  EXPECT_EQ(codes("ELSKARSON"), codes("ELSKARS"));
  // The length is given because a view made from the bare literal would itself end at the NUL and
  // leave nothing to test.
  EXPECT_EQ(codes(std::string_view("BRY\0NA", 6)), codes("BRY"));
  // The literal is split because B is a hex digit and would be taken into the escape. 0xC1 without
  // bit 7 is 0x41, an 'A'.
  EXPECT_EQ(codes("\xc1" "B"), codes("AB"));  // bit 7 dropped
  CharacterRecord member{};
  // Six bytes are copied and the seventh stays NUL from the initialiser. The codes after the inner
  // NUL are expected to survive, unlike in the name given above.
  std::memcpy(member.firstName, "BRY\0NA", 6);
  EXPECT_EQ(firstNameCodes(member), (NameCodes{'B', 'R', 'Y', 0, 'N', 'A', 0}));
}

// An image of `bits` characters, the party's first name at `bit`.
struct TestImage {
  std::vector<char> bits;
  // Points into `bits`, so a copy of a TestImage would still refer to the characters of the first
  // one.
  BitImage image;
  explicit TestImage(int32_t length) : bits(static_cast<std::size_t>(length) + kSpareBits, '0') {
    // A one at every third place keeps the characters from being uniform, so a hash depends on
    // where it starts.
    for (std::size_t i = 0; i < bits.size(); i += 3) bits[i] = '1';
    image = {bits.data(), 0, length};
  }
};

TEST(PartyPlace, HoldsOnlyForTheSameVersionWithTheSameBits) {
  TestImage loaded(9000);
  PartyPlace place = samplePlace();
  place.bit = 100;
  // The sample's own hash is made up, so it has to be replaced by the one this image gives at bit
  // 100.
  place.partyHash = partyBitsHash(loaded.image, place.bit);
  const FileIdentity identity = place.identity;
  const std::string path = place.realPath;
  EXPECT_EQ(slotAtPlace(place, path, identity, loaded.image, codes("ELSKAR")), 1);
  // Names are compared code by code, so lower case does not match; KIRA is simply in no slot.
  EXPECT_EQ(slotAtPlace(place, path, identity, loaded.image, codes("brynna")), std::nullopt);
  EXPECT_EQ(slotAtPlace(place, path, identity, loaded.image, codes("KIRA")), std::nullopt);
  EXPECT_EQ(slotAtPlace(place, path + "x", identity, loaded.image, codes("ELSKAR")), std::nullopt);
  PartyPlace fileOnly = place;
  // The path, bit, names and hash all still fit, so the flag alone has to refuse the record.
  fileOnly.partyKnown = false;
  EXPECT_EQ(slotAtPlace(fileOnly, path, identity, loaded.image, codes("ELSKAR")), std::nullopt);
  FileIdentity changed = identity;
  // One nanosecond is enough to make it another version of the file.
  changed.changed.tv_nsec += 1;
  EXPECT_EQ(slotAtPlace(place, path, changed, loaded.image, codes("ELSKAR")), std::nullopt);
  // A bit of the party's last record changed, and one just past it.
  loaded.bits[100 + kPartyBits - 1] ^= 1;
  // The party covers bits 100 to 100 + kPartyBits - 1. Flipping the lowest bit of a character
  // swaps '0' and '1', here in the last one hashed.
  EXPECT_EQ(slotAtPlace(place, path, identity, loaded.image, codes("ELSKAR")), std::nullopt);
  // Flipped back first, so that the next check sees only the change just behind the party, which
  // must not matter.
  loaded.bits[100 + kPartyBits - 1] ^= 1;
  loaded.bits[100 + kPartyBits] ^= 1;
  EXPECT_EQ(slotAtPlace(place, path, identity, loaded.image, codes("ELSKAR")), 1);
}

TEST(PartyPlace, APartyPastTheEndHashesWhatTheImageHolds) {
  // Far shorter than a party, so the hash covers only the 100 characters from bit 100 to the end.
  TestImage shorter(200);
  EXPECT_NE(partyBitsHash(shorter.image, 100), partyBitsHash(shorter.image, 101));
  PartyPlace place = samplePlace();
  place.bit = 150;  // the search meets no name past length - 50
  place.partyHash = partyBitsHash(shorter.image, place.bit);
  // Bit 150 is the last one accepted in 200 bits and 151 the first refused, although the hash fits
  // in both cases.
  EXPECT_EQ(slotAtPlace(place, place.realPath, place.identity, shorter.image, codes("BRYNNA")), 0);
  place.bit = 151;
  place.partyHash = partyBitsHash(shorter.image, place.bit);
  EXPECT_EQ(slotAtPlace(place, place.realPath, place.identity, shorter.image, codes("BRYNNA")),
            std::nullopt);
}

}  // namespace
