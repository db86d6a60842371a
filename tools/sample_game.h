// Builds saved games for the sample, the tests and the benchmark: filler
// bytes with a party of four character records planted at a chosen bit
// offset.
//
// It writes the record format with a bit writer of its own, apart from the
// program's codecs, so that a fault in either shows up as a difference.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

constexpr int kStats = 18;
constexpr int64_t kRecordBits = 1045;

/// One party member; raw bit groups and pass-through fields are made from
/// `seed` so that each member's bits differ.
struct Member {
  std::string firstName;   // at most 7 characters
  std::string secondName;  // at most 15
  std::array<int32_t, kStats> stats;  // A to R
  uint32_t seed;
};

enum FieldKind { kName, kRaw, kPassThrough, kStat, kStatLowByteFirst };

struct Field {
  FieldKind kind;
  int width;
};

// The record in stream order; stats are numbered A to R as they come.
inline constexpr Field kFields[] = {
    {kName, 49},  {kName, 105}, {kRaw, 28},  {kPassThrough, 2},  {kPassThrough, 2},  {kRaw, 22},
    {kRaw, 61},   {kRaw, 2},    {kStatLowByteFirst, 10},   {kStatLowByteFirst, 10},
    {kStatLowByteFirst, 14},    {kStatLowByteFirst, 14},   {kStatLowByteFirst, 10},
    {kStatLowByteFirst, 10},    {kRaw, 64},   {kStat, 8},  {kStat, 8},   {kStat, 8},
    {kStat, 8},   {kStat, 8},   {kStat, 8},   {kStat, 8},  {kStat, 8},   {kStat, 8},
    {kStat, 8},   {kStat, 8},   {kStat, 8},   {kRaw, 546},
};

/// The `width` bits from bit `bit` on as a number, most significant first.
uint32_t getNumber(const std::vector<uint8_t>& bytes, int64_t bit, int width);

/// The four members of the bundled sample party.
std::array<Member, 4> sampleParty();

/// A second name that sets a terminal's window title when written to it raw.
constexpr const char* kPlantedSecondName = "\x1b]2;HACKED\x07";

/// The sample party with kPlantedSecondName as the leader's second name.
std::array<Member, 4> plantedNameParty();

/// `totalBytes` of game-like filler from `seed`, with the members' records
/// back to back from bit `partyBit` on.
std::vector<uint8_t> buildSavedGame(const std::array<Member, 4>& party, int64_t partyBit,
                                    std::size_t totalBytes, uint32_t seed);

/// Writes the members' records back to back from bit `partyBit` on.
void plantParty(std::vector<uint8_t>& bytes, const std::array<Member, 4>& party, int64_t partyBit);

/// The lowest bit position from `from` on at which `name` is coded as a
/// first name, or -1.
int64_t findName(const std::vector<uint8_t>& bytes, const std::string& name, int64_t from = 0);

}  // namespace fixtures
