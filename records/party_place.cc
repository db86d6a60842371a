/*
 * Writes a party's place as text, reads it back and judges whether it still fits a loaded saved
 * game. Both directions go through one array of values indexed by Key: partyPlaceText fills it and
 * prints it in that order, while readPartyPlace has splitLines cut the text into it and then
 * parses value by value. partyPlaceOf and slotAtPlace meet in partyBitsHash, so the hash noted at
 * a save can be compared with that of an image loaded later.
 */
#include "records/party_place.h"

#include <charconv>
#include <cstdio>
#include <iterator>
#include <vector>

#include "records/locator.h"
#include "records/party_extent.h"

namespace {

// splitLines takes the layout from this line alone, so a change to the keys or their order needs a
// new format name.
constexpr std::string_view kFormat = "tavrin-party-place/2";
constexpr std::string_view kFirstFormat = "tavrin-party-place/1";  // no content, a party always
// Cannot be mistaken for a hexadecimal value or a number: it is one character that is no hex
// digit, and a sign without digits.
constexpr std::string_view kUnknown = "-";  // a value the record does not know
constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;
constexpr uint8_t kCodeBits = 0x7F;
constexpr long kNanoseconds = 1000000000L;
constexpr char kHexDigits[] = "0123456789abcdef";

// The record's lines after its first, in this order; the first version
// has all but kContent.
enum Key : std::size_t {
  kPath, kDevice, kInode, kSize, kModified, kChanged, kContent, kBit, kNames, kLeaderFinds, kHash,
  kKeyCount
};
// Indexed by Key, so the names must stand in the order of the enum.
constexpr std::array<std::string_view, kKeyCount> kKeys = {
    "path", "device", "inode", "size", "modified", "changed", "content", "bit", "names", "leader",
    "hash"};
// The keys that say where the party is, all known or none.
constexpr Key kPartyKeys[] = {kBit, kNames, kLeaderFinds, kHash};

std::string hexOf(std::string_view bytes) {
  std::string hex;
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    hex += kHexDigits[byte >> 4];
    hex += kHexDigits[byte & 0xF];
  }
  return hex;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// An empty text is read as no bytes and succeeds, so a caller that needs a value checks for that
// itself. Capital digits fail, as hexOf writes none.
bool readHex(std::string_view hex, std::string& bytes) {
  if (hex.size() % 2 != 0) return false;
  bytes.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int high = hexDigit(hex[i]), low = hexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes += static_cast<char>(high << 4 | low);
  }
  return true;
}

// A whole decimal number in the range of T, nothing before or after it.
template <typename T>
bool readNumber(std::string_view text, T& value) {
  // from_chars skips no blanks and takes no plus sign, and a number too large for T is a failure
  // instead of wrapping. Comparing `stop` with `end` refuses whatever follows the digits.
  const char* end = text.data() + text.size();
  auto [stop, failure] = std::from_chars(text.data(), end, value);
  return !text.empty() && failure == std::errc() && stop == end;
}

// The fraction is padded to nine digits, because readTime takes no other length: 5 s and 7 ns
// become "5.000000007".
std::string timeText(const timespec& when) {
  char nanoseconds[16];
  std::snprintf(nanoseconds, sizeof nanoseconds, ".%09ld", static_cast<long>(when.tv_nsec));
  return std::to_string(static_cast<long long>(when.tv_sec)) + nanoseconds;
}

bool readTime(std::string_view text, timespec& when) {
  std::size_t dot = text.find('.');
  long long seconds = 0;
  long nanoseconds = 0;
  // Ten characters are the dot and its nine digits. The sign needs its own test, since "-00000000"
  // also has nine characters and would read as 0.
  if (dot == std::string_view::npos || text.size() - dot != 10 ||
      !readNumber(text.substr(0, dot), seconds) || text[dot + 1] == '-' ||
      !readNumber(text.substr(dot + 1), nanoseconds) || nanoseconds >= kNanoseconds)
    return false;
  when.tv_sec = static_cast<time_t>(seconds);
  when.tv_nsec = nanoseconds;
  return true;
}

std::string namesText(const std::array<NameCodes, kPartySize>& names) {
  std::string text;
  for (const NameCodes& name : names) {
    if (!text.empty()) text += ' ';
    text += hexOf(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
  }
  return text;
}

bool readNames(std::string_view text, std::array<NameCodes, kPartySize>& names) {
  constexpr std::size_t kWord = 2 * kFirstNameCharacters;
  // Each name is 14 digits and a blank, less the blank after the last: 4 * 15 - 1 = 59. Slot 1
  // thus starts at 15, with its blank at 14. With the length settled here, the indexing below
  // stays inside the text.
  if (text.size() != kPartySize * (kWord + 1) - 1) return false;
  for (std::size_t slot = 0; slot < kPartySize; ++slot) {
    std::string codes;
    std::size_t at = slot * (kWord + 1);
    if ((slot > 0 && text[at - 1] != ' ') || !readHex(text.substr(at, kWord), codes)) return false;
    for (std::size_t i = 0; i < codes.size(); ++i) {
      names[slot][i] = static_cast<uint8_t>(codes[i]);
      if (names[slot][i] > kCodeBits) return false;
    }
  }
  return true;
}

// The values after the keys, or false when the lines are not the record's.
// A record of the first version leaves the content unknown.
bool splitLines(std::string_view text, std::array<std::string_view, kKeyCount>& values) {
  // The lines, and the values taken from them, are views into the caller's text and last only as
  // long as it does.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;  // a record cut short
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  if (lines.empty()) return false;
  const bool first = lines[0] == kFirstFormat;
  // The second version has 12 lines, the format and 11 keys; the first has 11, as it lacks the
  // content.
  if ((!first && lines[0] != kFormat) || lines.size() != kKeyCount + (first ? 0 : 1)) return false;
  std::size_t line = 1;
  for (std::size_t key = 0; key < kKeyCount; ++key) {
    if (first && key == kContent) {
      values[key] = kUnknown;
      continue;
    }
    // `line` moves apart from `key`, because the skipped content uses up no line: the bit is
    // lines[7] in the first version and lines[8] in the second.
    std::string_view at = lines[line++];
    // The length is tested first so that the blank after the key can be indexed. A line such as
    // "path " passes with an empty value, which the parsers then judge.
    if (at.size() <= kKeys[key].size() || at.substr(0, kKeys[key].size()) != kKeys[key] ||
        at[kKeys[key].size()] != ' ')
      return false;
    values[key] = at.substr(kKeys[key].size() + 1);
    if (first && values[key] == kUnknown) return false;
  }
  return true;
}

// Where the party is, from the record's values.
bool readPartyValues(const std::array<std::string_view, kKeyCount>& values, PartyPlace& place) {
  std::string hash;
  bool read = readNumber(values[kBit], place.bit) && place.bit >= 0 &&
              readNames(values[kNames], place.firstNames) &&
              (values[kLeaderFinds] == "0" || values[kLeaderFinds] == "1") &&
              values[kHash].size() == 16 && readHex(values[kHash], hash);
  if (!read) return false;
  place.leaderFindsParty = values[kLeaderFinds] == "1";
  place.partyHash = 0;
  // The bytes come highest first, as "%016llx" wrote them, so each one shifts those before it up
  // by eight bits.
  for (char byte : hash) place.partyHash = place.partyHash << 8 | static_cast<unsigned char>(byte);
  return true;
}

}  // namespace

// The codes start out as zeros, so a short name is padded and compares equal to a record's
// NUL-padded one.
NameCodes nameCodesOf(std::string_view name) {
  NameCodes codes{};
  for (std::size_t i = 0; i < name.size() && i < codes.size() && name[i] != '\0'; ++i)
    codes[i] = static_cast<uint8_t>(name[i]) & kCodeBits;
  return codes;
}

// Unlike nameCodesOf this does not stop at a NUL: a record with "BRY", NUL, "NA" keeps all its
// codes and so differs from the name "BRY".
NameCodes firstNameCodes(const CharacterRecord& member) {
  NameCodes codes{};
  for (std::size_t i = 0; i < codes.size(); ++i)
    codes[i] = static_cast<uint8_t>(member.firstName[i]) & kCodeBits;
  return codes;
}

// Takes in one character per bit, '0' or '1', and stops at the end of the image, so that bits
// which were never stored cannot affect the result. `bit` must not be negative.
uint64_t partyBitsHash(const BitImage& image, int32_t bit) {
  uint64_t hash = kFnvOffset;
  int32_t count = partyBitsInImage(bit, image.length);
  for (int32_t i = 0; i < count; ++i) {
    hash ^= static_cast<unsigned char>(image.bits[bit + i]);
    hash *= kFnvPrime;
  }
  return hash;
}

// The names come from `party` but the hash from `image`, so the party must already be encoded
// there. The path, identity, content and leaderFindsParty keep their defaults for the caller to
// fill in.
PartyPlace partyPlaceOf(const Party& party, const BitImage& image, int32_t bit) {
  PartyPlace place;
  place.bit = bit;
  for (int slot = 0; slot < kPartySize; ++slot)
    place.firstNames[static_cast<std::size_t>(slot)] = firstNameCodes(party.slots[slot]);
  place.partyHash = partyBitsHash(image, bit);
  return place;
}

PartyPlace fileOnlyPlace(const std::string& realPath, const FileIdentity& identity,
                         const std::optional<ContentHash>& content) {
  PartyPlace place;
  place.realPath = realPath;
  place.identity = identity;
  place.content = content;
  place.partyKnown = false;
  return place;
}

std::string partyPlaceText(const PartyPlace& place) {
  const FileIdentity& id = place.identity;
  std::array<std::string, kKeyCount> values;
  values[kPath] = hexOf(place.realPath);
  values[kDevice] = std::to_string(static_cast<unsigned long long>(id.id.device));
  values[kInode] = std::to_string(static_cast<unsigned long long>(id.id.inode));
  values[kSize] = std::to_string(static_cast<long long>(id.size));
  values[kModified] = timeText(id.modified);
  values[kChanged] = timeText(id.changed);
  values[kContent] = place.content ? contentHashText(*place.content) : std::string(kUnknown);
  values[kBit] = std::to_string(place.bit);
  values[kNames] = namesText(place.firstNames);
  values[kLeaderFinds] = place.leaderFindsParty ? "1" : "0";
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(place.partyHash));
  values[kHash] = hash;
  // Written over the values above, so that the defaults of an unknown party never reach the text
  // as if they were a real place.
  if (!place.partyKnown)
    for (Key key : kPartyKeys) values[key] = kUnknown;
  std::string text = std::string(kFormat) + '\n';
  for (std::size_t key = 0; key < kKeyCount; ++key)
    text += std::string(kKeys[key]) + ' ' + values[key] + '\n';
  return text;
}

bool readPartyPlace(std::string_view text, PartyPlace& place) {
  std::array<std::string_view, kKeyCount> values;
  if (!splitLines(text, values)) return false;
  FileIdentity& id = place.identity;
  bool read = readHex(values[kPath], place.realPath) && !place.realPath.empty() &&
              readNumber(values[kDevice], id.id.device) &&
              readNumber(values[kInode], id.id.inode) && readNumber(values[kSize], id.size) &&
              id.size >= 0 && readTime(values[kModified], id.modified) &&
              readTime(values[kChanged], id.changed);
  if (!read) return false;
  // `place` may have been used before; an unknown content must not leave the old one standing.
  place.content.reset();
  if (values[kContent] != kUnknown) {
    ContentHash content;
    if (!readContentHash(values[kContent], content)) return false;
    place.content = content;
  }
  // Of the four party values, none unknown means a known party and four a record of the file
  // alone; one to three make the record invalid.
  std::size_t unknown = 0;
  for (Key key : kPartyKeys) unknown += values[key] == kUnknown ? 1 : 0;
  place.partyKnown = unknown == 0;
  if (!place.partyKnown) {
    // Where the party is, all told or not at all.
    if (unknown != std::size(kPartyKeys)) return false;
    // Back to the defaults, so that a reused `place` keeps nothing of an earlier party.
    place.bit = 0;
    place.firstNames = {};
    place.leaderFindsParty = false;
    place.partyHash = 0;
    return true;
  }
  return readPartyValues(values, place);
}

// The bit is checked before the hash is taken, because hashing reads the image from that bit on.
// The hash comes last as the longest step, reached only when path, identity and bit all fit.
std::optional<int32_t> slotAtPlace(const PartyPlace& place, const std::string& realPath,
                                   const FileIdentity& identity, const BitImage& image,
                                   const NameCodes& name) {
  // Only where the search itself could have met a name.
  if (!place.partyKnown || place.realPath != realPath || !sameIdentity(place.identity, identity) ||
      place.bit >= image.length - kNamePatternBits ||
      partyBitsHash(image, place.bit) != place.partyHash)
    return std::nullopt;
  // When two members share a first name, the lower slot is the answer.
  for (int32_t slot = 0; slot < kPartySize; ++slot)
    if (place.firstNames[static_cast<std::size_t>(slot)] == name) return slot;
  return std::nullopt;
}
