#include "documents/member_document.h"

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

int64_t largestValue(int32_t width) { return (int64_t{1} << width) - 1; }

// The first pass over the text: is it JSON at all, and is no key given
// twice in one object? (The library would keep only one of the two.)
struct SyntaxCheck {
  using Base = nlohmann::json;
  std::vector<std::set<std::string>> openObjects;  // one per open object or array
  std::string repeatedKey;
  bool broken = false;
  std::size_t brokenAt = 0;  // as the library counts: one past the byte it stopped at

  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Base::number_integer_t) { return true; }
  bool number_unsigned(Base::number_unsigned_t) { return true; }
  bool number_float(Base::number_float_t, const Base::string_t&) { return true; }
  bool string(Base::string_t&) { return true; }
  bool binary(Base::binary_t&) { return true; }
  bool start_object(std::size_t) { return open(); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(); }
  bool end_array() { return close(); }
  bool key(Base::string_t& key) {
    if (openObjects.back().insert(key).second) return true;
    repeatedKey = key;
    return false;
  }
  bool parse_error(std::size_t position, const std::string&, const Base::exception&) {
    broken = true;
    brokenAt = position;
    return false;
  }

 private:
  bool open() {
    openObjects.emplace_back();
    return true;
  }
  bool close() {
    openObjects.pop_back();
    return true;
  }
};

bool checkSyntax(std::string_view text, std::string& cause) {
  SyntaxCheck check;
  if (Json::sax_parse(text.begin(), text.end(), &check)) return true;
  if (check.broken)
    cause = notValidJsonAt(text, check.brokenAt == 0 ? 0 : check.brokenAt - 1);
  else
    cause = "key " + inQuotes(check.repeatedKey) + " given twice";
  return false;
}

}  // namespace

std::string notValidJsonAt(std::string_view text, std::size_t offset) {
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
  for (const auto& item : object.items()) {
    bool known = false;
    for (std::string_view key : keys) known = known || item.key() == key;
    for (std::string_view key : optionalKeys) known = known || item.key() == key;
    if (!known) {
      cause = "unknown key " + inQuotes(where + item.key());
      return false;
    }
  }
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
  if (!value.is_number_integer()) {
    cause = inQuotes(name) + " is not an integer";
    return false;
  }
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
    if (static_cast<unsigned char>(c) > 127) {
      cause = inQuotes(name) + " holds a character code above 127";
      return false;
    }
  }
  std::size_t room = fieldLayout(field).memberSize;
  if (text->size() > room) {
    cause = inQuotes(name) + " is longer than " + std::to_string(room) + " characters";
    return false;
  }
  char* codes = fieldCharacters(record, field);
  std::memset(codes, 0, room);
  std::memcpy(codes, text->data(), text->size());
  return true;
}

bool readBitText(const Json& value, const std::string& name, int32_t width, char* bits,
                 std::string& cause) {
  const std::string* text = stringOf(value, name, cause);
  if (!text) return false;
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
  std::span<const FieldNames> fields = fieldsOfKind(part.kind);
  if (part.key.empty()) {
    for (const FieldNames& f : fields)
      if (!readField(document[std::string(f.key)], std::string(f.key), f.field, record, cause))
        return false;
    return true;
  }
  const Json& value = document[std::string(part.key)];
  if (part.inArray) {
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
  if (!checkKeys(value, keys, {}, where, cause)) return false;
  for (const FieldNames& f : fields)
    if (!readField(value[std::string(f.key)], where + std::string(f.key), f.field, record, cause))
      return false;
  return true;
}

bool readMember(const Json& document, CharacterRecord& record, std::string& cause) {
  if (!document.is_object()) {
    cause = "not a JSON object";
    return false;
  }
  const std::string formatKey(kFormatKey);
  auto format = document.find(formatKey);
  if (format != document.end() && format->is_string() &&
      format->get_ref<const std::string&>() == kPartyFormat) {
    cause = "a whole party; IMPORT takes one member";
    return false;
  }
  if (!checkKeys(document, kMemberKeys, {}, "", cause)) return false;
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
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string memberDocument(const CharacterRecord& record) {
  return documentText(memberObject(record));
}

std::string slotPastEndCause(int32_t slot) {
  return "slot " + std::to_string(slot) + " runs past the end of the file";
}

bool parseDocument(std::string_view text, Json& document, std::string& cause) {
  if (!checkSyntax(text, cause)) return false;
  document = Json::parse(text.begin(), text.end(), nullptr, false);
  return true;
}

bool readMemberObject(const Json& object, CharacterRecord& record, std::string& cause) {
  CharacterRecord read;
  std::memset(&read, 0, sizeof read);
  if (!readMember(object, read, cause)) return false;
  record = read;
  return true;
}

bool readMemberDocument(std::string_view text, CharacterRecord& record, std::string& cause) {
  Json document;
  return parseDocument(text, document, cause) && readMemberObject(document, record, cause);
}
