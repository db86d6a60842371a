// One party member as the saved game holds it: 1045 consecutive bits, with
// no alignment to bytes, decoded into a plain record and encoded back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "bits/bit_image.h"
#include "records/record_fields.h"

constexpr int32_t kRecordBits = 1045;
constexpr int kPartySize = 4;
constexpr int kFirstNameCharacters = 7;
constexpr int kSecondNameCharacters = 15;
constexpr int kBitsPerNameCharacter = 7;

enum class FieldCoding { kText, kRawBits, kNumber, kNumberLowByteFirst };

/// What a CharacterRecord keeps of a field `width` bits wide: a number, a
/// character for each 7-bit code of a text, a bit character for each bit.
template <FieldCoding coding, int32_t width>
struct FieldMember {
  using type = int32_t;
};
template <int32_t width>
struct FieldMember<FieldCoding::kText, width> {
  using type = char[width / kBitsPerNameCharacter];
};
template <int32_t width>
struct FieldMember<FieldCoding::kRawBits, width> {
  using type = char[width];
};

/// A decoded party member: a member for each field of the record's list
/// (records/record_fields.h), named as there, in the order of the bit stream.
struct CharacterRecord {
#define TAVRIN_MEMBER(member, width, coding, ...) FieldMember<FieldCoding::coding, width>::type member;
  TAVRIN_RECORD_FIELDS(TAVRIN_MEMBER)
#undef TAVRIN_MEMBER
};
static_assert(std::is_trivially_copyable_v<CharacterRecord> &&
              std::is_standard_layout_v<CharacterRecord>);
static_assert(sizeof(CharacterRecord::firstName) == kFirstNameCharacters &&
              sizeof(CharacterRecord::secondName) == kSecondNameCharacters);

/// The four party members, slot 0 the leader, in the order of the file.
struct Party {
  CharacterRecord slots[kPartySize];
};

/// The fields of a record, named as in CharacterRecord, in stream order;
/// each one's value is its row in kRecordLayout.
enum class RecordField : uint8_t {
#define TAVRIN_ENUMERATOR(member, ...) member,
  TAVRIN_RECORD_FIELDS(TAVRIN_ENUMERATOR)
#undef TAVRIN_ENUMERATOR
};
#define TAVRIN_ONE(...) +1
constexpr std::size_t kRecordFieldCount = 0 TAVRIN_RECORD_FIELDS(TAVRIN_ONE);
#undef TAVRIN_ONE

/// Where one field sits in the bit stream and in a CharacterRecord.
struct FieldLayout {
  RecordField field;
  int32_t bitOffset;  // from the record's first bit
  int32_t width;      // in bits
  FieldCoding coding;
  std::size_t memberOffset;  // of the field in CharacterRecord
  std::size_t memberSize;    // in bytes
};

/// The fields of a record in stream order; decode and encode both walk it.
extern const std::array<FieldLayout, kRecordFieldCount> kRecordLayout;

/// The layout row of one field.
const FieldLayout& fieldLayout(RecordField field);

/// The value of a number field (its coding kNumber or kNumberLowByteFirst).
int32_t numberField(const CharacterRecord& record, RecordField field);
void setNumberField(CharacterRecord& record, RecordField field, int32_t value);

/// What the saved game keeps of `value` in a number field: its low bits, as
/// many as the field is wide, from 0 to 2^width - 1.
int32_t keptValue(RecordField field, int32_t value);

/// The characters of a text or raw-bits field: fieldLayout(field).memberSize
/// of them, no terminator.
char* fieldCharacters(CharacterRecord& record, RecordField field);
const char* fieldCharacters(const CharacterRecord& record, RecordField field);

/// A name field as text the way the screen and CHANGES show it: its
/// characters up to the first NUL.
std::string nameText(const CharacterRecord& record, RecordField field);

/// A name field as the saved game keeps it, the way a member document holds
/// it: its 7-bit codes up to the last one that is no NUL, so that a NUL
/// inside the name stays.
std::string nameCodes(const CharacterRecord& record, RecordField field);

/// Whether `field` holds the same in both records.
bool sameField(const CharacterRecord& a, const CharacterRecord& b, RecordField field);

/// Fills `record` from the image's cursor and moves the cursor past it.
/// In debug mode first hands the trace "RC:%08X" with the cursor to `notes`.
/// Bits that lie past the end of the image read as '0', each short read
/// handing its error to `notes`. Returns 0.
int32_t decodeCharacter(BitImage& image, CharacterRecord& record, bool debugMode,
                        const NoteSink& notes);

/// Writes `record` over the 1045 bits at the cursor and moves past them;
/// bits past the end of the image are dropped, each short write handing its
/// error to `notes`. Returns 0.
int32_t encodeCharacter(BitImage& image, const CharacterRecord& record, const NoteSink& notes);
