/*
 * Lays a party's records over generated filler and finds names again, with every access to the
 * packed data going through single-bit helpers, since a record may start at any bit. The field
 * table fixes the layout: writing a record walks it and moves the bit position on by each width.
 * Fixed seeds make the output repeatable.
 */
#include "tools/sample_game.h"

#include <random>

namespace fixtures {
namespace {

void putBit(std::vector<uint8_t>& bytes, int64_t bit, bool set) {
  auto& byte = bytes[static_cast<std::size_t>(bit / 8)];
  // Bit 0 is the top bit of byte 0: bit 18763 is in byte 2345 with mask 0x80 >> 3, or 0x10.
  auto mask = static_cast<uint8_t>(0x80 >> (bit % 8));
  byte = static_cast<uint8_t>(set ? byte | mask : byte & ~mask);
}

bool getBit(const std::vector<uint8_t>& bytes, int64_t bit) {
  return bytes[static_cast<std::size_t>(bit / 8)] & (0x80 >> (bit % 8));
}

// Most significant bit first.
void putNumber(std::vector<uint8_t>& bytes, int64_t bit, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) putBit(bytes, bit + i, value >> (width - 1 - i) & 1u);
}

void putName(std::vector<uint8_t>& bytes, int64_t bit, const std::string& name, int width) {
  // One 7-bit group per character: a shorter name is filled up with zero groups, a longer one is
  // cut at width / 7.
  for (int c = 0; c < width / 7; ++c)
    putNumber(bytes, bit + 7 * c, c < static_cast<int>(name.size()) ? name[c] & 0x7Fu : 0u, 7);
}

void putMember(std::vector<uint8_t>& bytes, int64_t bit, const Member& member) {
  // The one generator is drawn from in field order, so a change to an earlier raw or pass-through
  // field alters the random bits of the later ones.
  std::mt19937 bits(member.seed);
  int names = 0;
  int stat = 0;
  for (const Field& field : kFields) {
    uint32_t value = 0;
    switch (field.kind) {
      case kName: putName(bytes, bit, names++ == 0 ? member.firstName : member.secondName, field.width); break;
      case kRaw:
        for (int i = 0; i < field.width; ++i) putBit(bytes, bit + i, bits() & 1u);
        break;
      case kPassThrough: putNumber(bytes, bit, bits() & 3u, field.width); break;
      case kStat: putNumber(bytes, bit, static_cast<uint32_t>(member.stats[stat++]), field.width); break;
      case kStatLowByteFirst:
        value = static_cast<uint32_t>(member.stats[stat++]);
        // The low 8 bits go first, then the rest in what is left of the width: 730 (0x2DA) in 14
        // bits is 0xDA, then 2 in six bits.
        putNumber(bytes, bit, value & 0xFFu, 8);
        putNumber(bytes, bit + 8, value >> 8, field.width - 8);
        break;
    }
    bit += field.width;
  }
}

}  // namespace

uint32_t getNumber(const std::vector<uint8_t>& bytes, int64_t bit, int width) {
  uint32_t value = 0;
  for (int i = 0; i < width; ++i) value = value << 1 | (getBit(bytes, bit + i) ? 1u : 0u);
  return value;
}

std::array<Member, 4> sampleParty() {
  return {{
      {"ELSKAR", "THE WANDERER", {41, 88, 512, 730, 9, 40, 52, 55, 47, 50, 38, 44, 49, 51, 30, 35, 25, 40}, 101},
      {"BRYNNA", "STONEHAND", {95, 120, 640, 800, 0, 0, 61, 64, 40, 42, 30, 31, 58, 60, 20, 22, 45, 47}, 202},
      {"TOVIK", "QUICKFINGERS", {23, 70, 300, 610, 15, 32, 40, 41, 63, 66, 35, 36, 42, 45, 28, 30, 33, 35}, 303},
      {"MAELIS", "OF THE GREYWOOD", {60, 64, 420, 520, 77, 93, 35, 37, 45, 47, 60, 62, 38, 41, 55, 60, 30, 33}, 404},
  }};
}

std::array<Member, 4> plantedNameParty() {
  std::array<Member, 4> party = sampleParty();
  // The 11 characters fit the 15 groups and are all below 0x80, so the 7-bit coding keeps them
  // intact.
  party[0].secondName = kPlantedSecondName;
  return party;
}

std::vector<uint8_t> buildSavedGame(const std::array<Member, 4>& party, int64_t partyBit,
                                    std::size_t totalBytes, uint32_t seed) {
  // Filler that looks like a game's data: runs of counters and small
  // values, stretches of zeros, and a few random bytes.
  std::mt19937 generator(seed);
  std::vector<uint8_t> bytes(totalBytes);
  for (std::size_t i = 0; i < totalBytes; ++i) {
    switch (i / 64 % 4) {
      case 0: bytes[i] = static_cast<uint8_t>(i & 0x3F); break;
      case 1: bytes[i] = 0; break;
      case 2: bytes[i] = static_cast<uint8_t>(generator() % 100); break;
      default: bytes[i] = static_cast<uint8_t>(generator()); break;
    }
  }
  // Must follow the filler, which would otherwise overwrite the records.
  plantParty(bytes, party, partyBit);
  return bytes;
}

void plantParty(std::vector<uint8_t>& bytes, const std::array<Member, 4>& party, int64_t partyBit) {
  // The buffer must hold 4 * 1045 bits from partyBit on, as putBit does no bounds check.
  for (int slot = 0; slot < 4; ++slot) putMember(bytes, partyBit + slot * kRecordBits, party[slot]);
}

int64_t findName(const std::vector<uint8_t>& bytes, const std::string& name, int64_t from) {
  std::vector<uint8_t> pattern(7);
  // The zero fill is part of the pattern, so "TOVIK" matches only where two zero groups follow it.
  putName(pattern, 0, name, 49);
  auto total = static_cast<int64_t>(bytes.size()) * 8;
  for (int64_t at = from; at + 49 <= total; ++at) {
    bool match = true;
    for (int64_t i = 0; i < 49 && match; ++i) match = getBit(bytes, at + i) == getBit(pattern, i);
    if (match) return at;
  }
  return -1;
}

}  // namespace fixtures
