/*
 * Moves a party member between an image's bit characters and a CharacterRecord, both ways by
 * walking one table built at compile time from the field list. A row gives a field's width, coding
 * and byte offset in the struct, so decode and encode agree on order and size. Both start at the
 * image's cursor, which the caller sets first. The accessors use the same rows.
 */
#include "records/character_record.h"

#include <cstdio>
#include <cstring>

#include "records/codecs.h"

namespace {

// The bit offset stays 0 here because a row cannot see the widths before it; laidOut fills it in.
#define TAVRIN_ROW(member, width, coding, ...)                                      \
  FieldLayout{RecordField::member, 0, width, FieldCoding::coding,                   \
              offsetof(CharacterRecord, member), sizeof(CharacterRecord::member)},

// The rows of the record's list, each field beginning where the one before
// it ends.
constexpr std::array<FieldLayout, kRecordFieldCount> laidOut() {
  std::array<FieldLayout, kRecordFieldCount> rows = {{TAVRIN_RECORD_FIELDS(TAVRIN_ROW)}};
  int32_t next = 0;
  for (FieldLayout& f : rows) {
    // A running sum: firstName starts at 0 and is 49 wide, so secondName starts at 49 and, 105
    // bits later, bitsF0 at 154.
    f.bitOffset = next;
    next += f.width;
  }
  return rows;
}
#undef TAVRIN_ROW

constexpr std::array<FieldLayout, kRecordFieldCount> kLayout = laidOut();

// The fields fill the record's 1045 bits, and a text is whole characters.
constexpr bool layoutIsConsistent() {
  for (const FieldLayout& f : kLayout)
    if (f.coding == FieldCoding::kText && f.width % kBitsPerNameCharacter != 0) return false;
  return kLayout.back().bitOffset + kLayout.back().width == kRecordBits;
}
static_assert(layoutIsConsistent());

constexpr int32_t widestField() {
  int32_t widest = 0;
  for (const FieldLayout& f : kLayout) widest = f.width > widest ? f.width : widest;
  return widest;
}
constexpr int32_t kWidestField = widestField();

char* member(CharacterRecord& record, const FieldLayout& f) {
  return reinterpret_cast<char*>(&record) + f.memberOffset;
}
const char* member(const CharacterRecord& record, const FieldLayout& f) {
  return reinterpret_cast<const char*>(&record) + f.memberOffset;
}

void storeNumber(char* where, int32_t value) { std::memcpy(where, &value, sizeof value); }
int32_t loadNumber(const char* where) {
  int32_t value;
  std::memcpy(&value, where, sizeof value);
  return value;
}

}  // namespace

const std::array<FieldLayout, kRecordFieldCount> kRecordLayout = kLayout;

// The enum and the table expand the same list, so an enumerator's value is its row's index.
const FieldLayout& fieldLayout(RecordField field) { return kLayout[static_cast<std::size_t>(field)]; }

int32_t numberField(const CharacterRecord& record, RecordField field) {
  return loadNumber(member(record, fieldLayout(field)));
}

// Writes four bytes, so the field must be a number: the member bitsF3 has two. The value is stored
// uncut; a health of 1024 stays until encoding makes it 0.
void setNumberField(CharacterRecord& record, RecordField field, int32_t value) {
  storeNumber(member(record, fieldLayout(field)), value);
}

int32_t keptValue(RecordField field, int32_t value) {
  int32_t width = fieldLayout(field).width;
  // Shifting a 32-bit 1 by 32 or more is undefined, and such a field keeps the whole value.
  // Health, 10 bits wide, has the mask 1023: -1 becomes 1023 and 1024 becomes 0.
  if (width >= 32) return value;
  return static_cast<int32_t>(static_cast<uint32_t>(value) & ((1u << width) - 1u));
}

char* fieldCharacters(CharacterRecord& record, RecordField field) {
  return member(record, fieldLayout(field));
}

const char* fieldCharacters(const CharacterRecord& record, RecordField field) {
  return member(record, fieldLayout(field));
}

std::string nameText(const CharacterRecord& record, RecordField field) {
  const char* characters = fieldCharacters(record, field);
  return std::string(characters, strnlen(characters, fieldLayout(field).memberSize));
}

std::string nameCodes(const CharacterRecord& record, RecordField field) {
  std::string codes(fieldCharacters(record, field), fieldLayout(field).memberSize);
  // Bit 7 goes before the end is looked for: encoding drops it too, so a trailing 0x80 has to
  // count as NUL padding.
  for (char& c : codes) c = static_cast<char>(c & 0x7F);
  std::size_t end = codes.find_last_not_of('\0');
  codes.resize(end == std::string::npos ? 0 : end + 1);
  return codes;
}

bool sameField(const CharacterRecord& a, const CharacterRecord& b, RecordField field) {
  const FieldLayout& f = fieldLayout(field);
  return std::memcmp(member(a, f), member(b, f), f.memberSize) == 0;
}

int32_t decodeCharacter(BitImage& image, CharacterRecord& record, bool debugMode,
                        const NoteSink& notes) {
  if (debugMode) {
    char trace[sizeof "RC:00000000"];
    std::snprintf(trace, sizeof trace, "RC:%08X",
                  static_cast<uint32_t>(seekBits(image, 0, seekFromCurrent)));
    passNote(notes, NoteKind::kTrace, trace);
  }
  char run[kWidestField + 1];
  // One buffer serves all the fields in turn, so it is refilled for each; otherwise a short read
  // would leave characters of the field before.
  for (const FieldLayout& f : kLayout) {
    // Whatever lies past the end of the image decodes as clear bits.
    std::memset(run, '0', static_cast<std::size_t>(f.width));
    readBits(run, static_cast<uint32_t>(f.width), image, notes);
    char* target = member(record, f);
    switch (f.coding) {
      case FieldCoding::kText: decodeText(target, run, f.width / kBitsPerNameCharacter); break;
      case FieldCoding::kRawBits: std::memcpy(target, run, static_cast<std::size_t>(f.width)); break;
      case FieldCoding::kNumber: storeNumber(target, decodeNumber(run, f.width)); break;
      case FieldCoding::kNumberLowByteFirst:
        storeNumber(target, decodeNumberLowByteFirst(run, f.width));
        break;
    }
  }
  return 0;
}

int32_t encodeCharacter(BitImage& image, const CharacterRecord& record, const NoteSink& notes) {
  // encodeNumber puts a NUL after its digits, hence one character more than the widest field.
  char run[kWidestField + 1];
  for (const FieldLayout& f : kLayout) {
    const char* source = member(record, f);
    switch (f.coding) {
      case FieldCoding::kText: encodeText(run, source, f.width / kBitsPerNameCharacter); break;
      case FieldCoding::kRawBits: std::memcpy(run, source, static_cast<std::size_t>(f.width)); break;
      case FieldCoding::kNumber:
        encodeNumber(run, loadNumber(source), static_cast<uint32_t>(f.width));
        break;
      // Mana 300 in 10 bits is 0100101100; the low byte 00101100 goes first, then 01, giving
      // 0010110001.
      case FieldCoding::kNumberLowByteFirst:
        encodeNumberLowByteFirst(run, loadNumber(source), f.width);
        break;
    }
    writeBits(run, static_cast<uint32_t>(f.width), image, notes);
  }
  return 0;
}
