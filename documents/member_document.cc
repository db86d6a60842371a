/*
 * Turns a character record into JSON and back, with one table, kMemberParts, driving both
 * directions. Writing walks the parts and puts each field's value at the top, in an object or in
 * an array. Reading parses the text, checks the top-level keys and the format, then fills a
 * scratch record field by field and copies it out once nothing has failed. The order matters,
 * because lookups by key or index rely on the key and size checks made before them. The first step
 * that fails sets `cause`, and its callers pass the false result up.
 */
#include "documents/member_document.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// Width 7 gives 128 - 1 = 127. The shift is made in 64 bits, so width 31 gives 2147483647 without
// overflowing an int.
int64_t largestValue(int32_t width) { return (int64_t{1} << width) - 1; }

// The one pass over the text: builds the document as the library's own
// parser does, and stops where the text is no JSON or where an object
// gives a key twice (the library would keep only one of the two).
class DocumentBuilder {
 public:
  // Holds a reference, so `root` must outlive the builder. The parser calls the methods below in
  // document order and stops at the first one that returns false.
  explicit DocumentBuilder(Json& root) : root_(root) {}

  bool null() { return put(nullptr); }
  bool boolean(bool value) { return put(value); }
  bool number_integer(Json::number_integer_t value) { return put(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return put(value); }
  bool number_float(Json::number_float_t value, const Json::string_t&) { return put(value); }
  bool string(Json::string_t& value) { return put(std::move(value)); }
  bool binary(Json::binary_t& value) { return put(Json::binary(std::move(value))); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() { return close(); }
  bool key(Json::string_t& key) {
    // Only the innermost open object's keys are compared, so the same key may appear again in a
    // nested object or a sibling.
    if (!keys_.back().insert(key).second) {
      repeatedKey = key;
      return false;
    }
    // The pointer holds until another key is added to this object, and the value arrives before
    // that. After a nested container closes, the next event in the object is a key or its end, so
    // the old pointer is not used again.
    next_ = &(*open_.back())[std::move(key)];
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const Json::exception&) {
    // Tells a syntax error from a repeated key; `repeatedKey` alone could not, since a repeated
    // key may itself be empty.
    broken = true;
    brokenAt = position;
    return false;
  }

  std::string repeatedKey;
  bool broken = false;
  std::size_t brokenAt = 0;  // as the library counts: one past the byte it stopped at

 private:
  // Where the next value goes: the root, the end of the open array, or
  // under the key just read in the open object.
  Json* slotForValue() {
    if (open_.empty()) return &root_;
    Json& container = *open_.back();
    if (!container.is_array()) return next_;
    // The null makes room in the array first, so that the caller has an element to assign to.
    container.push_back(nullptr);
    return &container.back();
  }
  bool put(Json value) {
    *slotForValue() = std::move(value);
    return true;
  }
  // A container open stays where it is: its own container grows only after
  // it is closed.
  bool open(Json container) {
    // Must come before the push below: the slot belongs to the parent, which is still the
    // innermost open container here.
    Json* slot = slotForValue();
    *slot = std::move(container);
    open_.push_back(slot);
    // Arrays get a key set too, though they never fill it, so that both stacks have the same depth
    // and close() can pop them together.
    keys_.emplace_back();
    return true;
  }
  bool close() {
    open_.pop_back();
    keys_.pop_back();
    return true;
  }

  Json& root_;
  std::vector<Json*> open_;                 // the objects and arrays open, innermost last
  std::vector<std::set<std::string>> keys_;  // the keys each of them has given
  Json* next_ = nullptr;                    // the value of the key just read
};

}  // namespace

std::string notValidJsonAt(std::string_view text, std::size_t offset) {
  // An offset past the end is taken as the end, so text that breaks off too early is reported just
  // after its last byte.
  std::size_t at = std::min(offset, text.size());
  std::string_view before = text.substr(0, at);
  std::size_t line = 1;
  for (char c : before) line += c == '\n';
  std::size_t lastLineFeed = before.rfind('\n');
  std::size_t column = lastLineFeed == std::string_view::npos ? at + 1 : at - lastLineFeed;
  return "not valid JSON at line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::string inQuotes(std::string_view name) { return "\"" + std::string(name) + "\""; }

bool checkKeys(const Json& object, std::span<const std::string_view> keys,
               std::span<const std::string_view> optionalKeys, const std::string& where,
               std::string& cause) {
  // Unknown keys are looked for before missing ones, so a misspelled key is reported by the name
  // the document gives it.
  for (const auto& item : object.items()) {
    bool known = false;
    for (std::string_view key : keys) known = known || item.key() == key;
    for (std::string_view key : optionalKeys) known = known || item.key() == key;
    if (!known) {
      cause = "unknown key " + inQuotes(where + item.key());
      return false;
    }
  }
  // Optional keys are left out of this pass, so their absence is no error.
  for (std::string_view key : keys) {
    if (object.find(std::string(key)) == object.end()) {
      cause = "missing key " + inQuotes(where + std::string(key));
      return false;
    }
  }
  return true;
}

bool readInteger(const Json& value, const std::string& name, int64_t largest, int32_t& result,
                 std::string& cause) {
  // True for signed and unsigned integers alike; 5.0 is parsed as a floating-point number and
  // refused.
  if (!value.is_number_integer()) {
    cause = inQuotes(name) + " is not an integer";
    return false;
  }
  // An unsigned value is compared as unsigned, because 18446744073709551615 read as int64_t would
  // turn into -1. The cast of `largest` needs it to be zero or more.
  bool inRange = value.is_number_unsigned()
                     ? value.get<uint64_t>() <= static_cast<uint64_t>(largest)
                     : value.get<int64_t>() >= 0 && value.get<int64_t>() <= largest;
  if (!inRange) {
    cause = inQuotes(name) + " is outside 0 to " + std::to_string(largest);
    return false;
  }
  result = static_cast<int32_t>(value.get<int64_t>());
  return true;
}

namespace {

// The pointer leads into `value` and lasts no longer than it does; null means that `cause` has
// been set.
const std::string* stringOf(const Json& value, const std::string& name, std::string& cause) {
  if (value.is_string()) return value.get_ptr<const std::string*>();
  cause = inQuotes(name) + " is not a string";
  return nullptr;
}

bool readName(const Json& value, const std::string& name, RecordField field,
              CharacterRecord& record, std::string& cause) {
  const std::string* text = stringOf(value, name, cause);
  if (!text) return false;
  for (char c : *text) {
    // The cast matters where char is signed: byte 0xC3 would be negative there and pass the test.
    // A letter outside ASCII is refused, since its UTF-8 bytes are all above 127.
    if (static_cast<unsigned char>(c) > 127) {
      cause = inQuotes(name) + " holds a character code above 127";
      return false;
    }
  }
  std::size_t room = fieldLayout(field).memberSize;
  // A name may fill the field exactly, and then no NUL follows it.
  if (text->size() > room) {
    cause = inQuotes(name) + " is longer than " + std::to_string(room) + " characters";
    return false;
  }
  char* codes = fieldCharacters(record, field);
  // Clears the whole field first, which restores the trailing NULs that the document leaves out.
  std::memset(codes, 0, room);
  std::memcpy(codes, text->data(), text->size());
  return true;
}

bool readBitText(const Json& value, const std::string& name, int32_t width, char* bits,
                 std::string& cause) {
  const std::string* text = stringOf(value, name, cause);
  if (!text) return false;
  // The exact length is required because the copy below takes its size from the text.
  if (text->size() != static_cast<std::size_t>(width)) {
    cause = inQuotes(name) + " is not " + std::to_string(width) + " characters long";
    return false;
  }
  if (text->find_first_not_of("01") != std::string::npos) {
    cause = inQuotes(name) + " holds a character other than '0' and '1'";
    return false;
  }
  std::memcpy(bits, text->data(), text->size());
  return true;
}

// One field, named `name` in the cause, as its coding holds it: a name as
// a string of its codes, raw bits as a string of '0' and '1', a number as
// an integer that the field's width can hold.
bool readField(const Json& value, const std::string& name, RecordField field,
               CharacterRecord& record, std::string& cause) {
  const FieldLayout& layout = fieldLayout(field);
  switch (layout.coding) {
    case FieldCoding::kText: return readName(value, name, field, record, cause);
    case FieldCoding::kRawBits:
      return readBitText(value, name, layout.width, fieldCharacters(record, field), cause);
    // Both number codings leave the switch and are read the same way, as a plain integer in the
    // document.
    case FieldCoding::kNumber:
    case FieldCoding::kNumberLowByteFirst: break;
  }
  int32_t number = 0;
  if (!readInteger(value, name, largestValue(layout.width), number, cause)) return false;
  setNumberField(record, field, number);
  return true;
}

// The fields of one part: at the top under their own keys, in an object of
// their keys, or in an array by place.
bool readPart(const Json& document, const MemberPart& part, CharacterRecord& record,
              std::string& cause) {
  // The lookups by key below are on a const document, where the key must exist; readMember's
  // checkKeys has made sure of that for the top level.
  std::span<const FieldNames> fields = fieldsOfKind(part.kind);
  if (part.key.empty()) {
    for (const FieldNames& f : fields)
      if (!readField(document[std::string(f.key)], std::string(f.key), f.field, record, cause))
        return false;
    return true;
  }
  const Json& value = document[std::string(part.key)];
  if (part.inArray) {
    // The size is checked before any indexing. Place alone ties an element to its field: element 1
    // goes to `fields[1]` and is named with "[1]" after the part's key.
    if (!value.is_array() || value.size() != fields.size()) {
      cause = inQuotes(part.key) + " is not an array of " + std::to_string(fields.size()) +
              " numbers";
      return false;
    }
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (!readField(value[i], std::string(part.key) + "[" + std::to_string(i) + "]",
                     fields[i].field, record, cause))
        return false;
    return true;
  }
  if (!value.is_object()) {
    cause = inQuotes(part.key) + " is not an object";
    return false;
  }
  std::string where = std::string(part.key) + ".";
  std::vector<std::string_view> keys;
  for (const FieldNames& f : fields) keys.push_back(f.key);
  // The check in readMember sees only the top level, so the keys inside a part's object are
  // checked here.
  if (!checkKeys(value, keys, {}, where, cause)) return false;
  for (const FieldNames& f : fields)
    if (!readField(value[std::string(f.key)], where + std::string(f.key), f.field, record, cause))
      return false;
  return true;
}

bool readMember(const Json& document, std::span<const std::string_view> otherKeys,
                CharacterRecord& record, std::string& cause) {
  if (!document.is_object()) {
    cause = "not a JSON object";
    return false;
  }
  const std::string formatKey(kFormatKey);
  auto format = document.find(formatKey);
  // Comes before the key check, which would otherwise report a party document by some unknown or
  // missing key.
  if (format != document.end() && format->is_string() &&
      format->get_ref<const std::string&>() == kPartyFormat) {
    cause = "a whole party; IMPORT takes one member";
    return false;
  }
  if (!checkKeys(document, kMemberKeys, otherKeys, "", cause)) return false;
  // `format` cannot be end() here, as the format key is among kMemberKeys and the check above has
  // passed.
  const std::string* formatText = stringOf(*format, formatKey, cause);
  if (!formatText) return false;
  if (*formatText != kMemberFormat) {
    cause = inQuotes(formatKey) + " is not " + inQuotes(kMemberFormat);
    return false;
  }
  for (const MemberPart& part : kMemberParts)
    if (!readPart(document, part, record, cause)) return false;
  return true;
}

// A field's value as its coding holds it; a number as the saved game keeps it.
Json fieldValue(const CharacterRecord& record, RecordField field) {
  const FieldLayout& layout = fieldLayout(field);
  switch (layout.coding) {
    case FieldCoding::kText: return nameCodes(record, field);
    case FieldCoding::kRawBits:
      // The length comes from the layout, since readBitText stores the digits without a NUL after
      // them.
      return std::string(fieldCharacters(record, field), static_cast<std::size_t>(layout.width));
    case FieldCoding::kNumber:
    case FieldCoding::kNumberLowByteFirst: break;
  }
  return keptValue(field, numberField(record, field));
}

}  // namespace

Json memberObject(const CharacterRecord& record) {
  Json member = Json::object();
  member[std::string(kFormatKey)] = std::string(kMemberFormat);
  for (const MemberPart& part : kMemberParts) {
    for (const FieldNames& f : fieldsOfKind(part.kind)) {
      Json value = fieldValue(record, f.field);
      // The first use of a part's key creates a null, which push_back turns into an array and a
      // lookup by key into an object. The ordered JSON type keeps keys as inserted, so this walk
      // fixes the order written.
      if (part.key.empty())
        member[std::string(f.key)] = std::move(value);
      else if (part.inArray)
        member[std::string(part.key)].push_back(std::move(value));
      else
        member[std::string(part.key)][std::string(f.key)] = std::move(value);
    }
  }
  return member;
}

std::string documentText(const Json& document) {
  // Text outside ASCII stays as it is instead of being escaped; without the replace handler, dump
  // would throw on a string that is not UTF-8.
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string memberDocument(const CharacterRecord& record) {
  return documentText(memberObject(record));
}

std::string slotPastEndCause(int32_t slot) {
  return "slot " + std::to_string(slot) + " runs past the end of the file";
}

bool parseDocument(std::string_view text, Json& document, std::string& cause) {
  // Built apart, so that `document` is untouched when parsing fails halfway.
  Json built;
  DocumentBuilder builder(built);
  if (!Json::sax_parse(text.begin(), text.end(), &builder)) {
    // The library's count becomes an offset from 0: a count of 2 is offset 1, told as column 2 on
    // the first line. A count of 0 stays 0, because subtracting from it would wrap around.
    if (builder.broken)
      cause = notValidJsonAt(text, builder.brokenAt == 0 ? 0 : builder.brokenAt - 1);
    else
      cause = "key " + inQuotes(builder.repeatedKey) + " given twice";
    return false;
  }
  document = std::move(built);
  return true;
}

bool readMemberObject(const Json& object, std::span<const std::string_view> otherKeys,
                      CharacterRecord& record, std::string& cause) {
  // readMember writes fields as it goes, so a bad value late in the document would leave a
  // half-read record; only this copy is exposed to that.
  CharacterRecord read;
  std::memset(&read, 0, sizeof read);
  if (!readMember(object, otherKeys, read, cause)) return false;
  record = read;
  return true;
}

bool firstNameCanBeSearched(const CharacterRecord& member, const CharacterRecord& present,
                            std::string& cause) {
  const FieldNames& first = kNameFields[0];
  // The code below scans `firstName` directly while the cause uses the key from the table, so both
  // must mean the same field.
  static_assert(kNameFields[0].field == RecordField::firstName);
  // A name equal to the one present passes whatever its codes, even with a NUL in the middle.
  if (sameField(member, present, first.field)) return true;
  const char* end = member.firstName + kFirstNameCharacters;
  const char* nul = std::find(member.firstName, end, '\0');
  // "AB", a NUL and "C" is refused for the "C"; "AB" and NULs to the end passes. Without a NUL,
  // find gives `end`, the range is empty and the full-length name passes.
  if (std::all_of(nul, end, [](char code) { return code == '\0'; })) return true;
  cause = inQuotes(first.key) + " holds a NUL before its end";
  return false;
}

bool readMemberDocument(std::string_view text, CharacterRecord& record, std::string& cause) {
  Json document;
  // The second step runs only on a parsed document, so `cause` comes from the step that failed. No
  // other keys are allowed here.
  return parseDocument(text, document, cause) && readMemberObject(document, {}, record, cause);
}
