/*
 * Turns a character record into a JSON member object and back. Writing builds the object key by
 * key and dumps it as text; reading goes over the text twice, first for syntax and repeated keys,
 * then to build the JSON tree, and after that checks the keys and reads names, stats, bit groups,
 * small numbers and tail bits in turn. Each reader returns false at the first fault and leaves its
 * reason in `cause`. The parts are read into a zeroed scratch record, which replaces the caller's
 * only when all of them succeeded.
 */
#include "commands/member_document.h"

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "commands/stat_table.h"

namespace {

using Json = nlohmann::ordered_json;

struct NameKey {
  std::string_view key;
  RecordField field;
};
constexpr NameKey kNameKeys[] = {{"first_name", RecordField::firstName},
                                 {"second_name", RecordField::secondName}};
constexpr std::string_view kStatsKey = "stats";
constexpr std::string_view kBitsKey = "bits";
constexpr std::string_view kSmallKey = "small";
constexpr std::string_view kTailKey = "tail";
constexpr RecordField kTailField = RecordField::tailBits;

// Ties the keys spelled here to their places in kMemberKeys, so that renaming or moving one in a
// single place stops the build. Place 0 is not compared.
constexpr bool keysAreTheMemberKeys() {
  return kMemberKeys[1] == kNameKeys[0].key && kMemberKeys[2] == kNameKeys[1].key &&
         kMemberKeys[3] == kStatsKey && kMemberKeys[4] == kBitsKey &&
         kMemberKeys[5] == kSmallKey && kMemberKeys[6] == kTailKey;
}
static_assert(keysAreTheMemberKeys());

// A width of 10 gives 1024 - 1 = 1023. The shift is done in 64 bits, since 1 shifted by 31 would
// no longer fit an int32_t.
int64_t largestValue(int32_t width) { return (int64_t{1} << width) - 1; }

// The name's codes as the saved game keeps them, without the trailing NULs.
std::string nameText(const CharacterRecord& record, RecordField field) {
  const char* codes = fieldCharacters(record, field);
  std::string text(codes, fieldLayout(field).memberSize);
  for (char& c : text) c = static_cast<char>(c & 0x7F);
  // Only NULs at the end go; one between letters stays. A name of nothing but NULs finds no last
  // character and becomes empty.
  std::size_t end = text.find_last_not_of('\0');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

// The width gives the length, one character a bit; no closing NUL is looked for.
std::string rawText(const char* bits, int32_t width) {
  return std::string(bits, static_cast<std::size_t>(width));
}

// The first pass over the text: is it JSON at all, and is no key given
// twice in one object? (The library would keep only one of the two.)
struct SyntaxCheck {
  using Base = nlohmann::json;
  // Arrays get a set too, left empty, so that closing either kind pops one. With a set for each
  // level, a key counts as repeated only within its own object.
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
    // Returning false stops the parser here with `broken` still false, by which checkSyntax knows
    // to name the key instead of a position.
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

// "not valid JSON at line 3, column 7", counted as the library counts.
std::string brokenAt(std::string_view text, std::size_t position) {
  std::size_t at = std::min(position == 0 ? 0 : position - 1, text.size());
  std::string_view before = text.substr(0, at);
  std::size_t line = 1;
  for (char c : before) line += c == '\n';
  std::size_t lastLineFeed = before.rfind('\n');
  std::size_t column = lastLineFeed == std::string_view::npos ? at + 1 : at - lastLineFeed;
  return "not valid JSON at line " + std::to_string(line) + ", column " + std::to_string(column);
}

bool checkSyntax(std::string_view text, std::string& cause) {
  SyntaxCheck check;
  if (Json::sax_parse(text.begin(), text.end(), &check)) return true;
  if (check.broken)
    cause = brokenAt(text, check.brokenAt);
  else
    cause = "key " + inQuotes(check.repeatedKey) + " given twice";
  return false;
}

// The views point into `keys`, which must outlive them.
std::vector<std::string_view> viewsOf(const std::vector<std::string>& keys) {
  return std::vector<std::string_view>(keys.begin(), keys.end());
}

}  // namespace

std::string inQuotes(std::string_view name) { return "\"" + std::string(name) + "\""; }

// `object` must be a JSON object. Unknown keys are reported before missing ones, and `where` goes
// in front of the key, as in "stats.". The readers call this before they index, because indexing a
// const JSON object by a key it lacks is undefined.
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

// A number such as 5.0 is refused, being a float to the parser. `result` is set only on success,
// and `largest` must fit an int32_t for the cast to keep the value.
bool readInteger(const Json& value, const std::string& name, int64_t largest, int32_t& result,
                 std::string& cause) {
  if (!value.is_number_integer()) {
    cause = inQuotes(name) + " is not an integer";
    return false;
  }
  // The parser holds numbers without a minus sign as unsigned. Those are compared as unsigned,
  // since 2^63 taken as int64_t would turn negative; -1 goes the signed way and fails at >= 0.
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

// The pointer leads into `value` and is good only as long as that is.
const std::string* stringOf(const Json& value, const std::string& name, std::string& cause) {
  if (value.is_string()) return value.get_ptr<const std::string*>();
  cause = inQuotes(name) + " is not a string";
  return nullptr;
}

bool readName(const Json& value, const NameKey& name, CharacterRecord& record, std::string& cause) {
  std::string key(name.key);
  const std::string* text = stringOf(value, key, cause);
  if (!text) return false;
  for (char c : *text) {
    // Where char is signed, code 200 reads as -56 and would pass the test without the cast.
    if (static_cast<unsigned char>(c) > 127) {
      cause = inQuotes(key) + " holds a character code above 127";
      return false;
    }
  }
  std::size_t room = fieldLayout(name.field).memberSize;
  if (text->size() > room) {
    cause = inQuotes(key) + " is longer than " + std::to_string(room) + " characters";
    return false;
  }
  char* codes = fieldCharacters(record, name.field);
  // The zeros clear what a shorter name leaves over. A name that fills the room has no NUL after
  // it.
  std::memset(codes, 0, room);
  std::memcpy(codes, text->data(), text->size());
  return true;
}

bool readBitText(const Json& value, const std::string& name, int32_t width, char* bits,
                 std::string& cause) {
  const std::string* text = stringOf(value, name, cause);
  if (!text) return false;
  // The exact length matters: the copy below writes one character for each bit and must fill the
  // field, no more and no less.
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

bool readStats(const Json& value, CharacterRecord& record, std::string& cause) {
  std::string where = std::string(kStatsKey) + ".";
  if (!value.is_object()) {
    cause = inQuotes(kStatsKey) + " is not an object";
    return false;
  }
  std::vector<std::string> keys;
  for (int stat = 0; stat < kStatCount; ++stat) keys.push_back(statKey(stat));
  if (!checkKeys(value, viewsOf(keys), {}, where, cause)) return false;
  StatTable stats;
  for (int stat = 0; stat < kStatCount; ++stat) {
    const std::string& key = keys[static_cast<std::size_t>(stat)];
    if (!readInteger(value[key], where + key, largestValue(statWidth(stat)), stats.values[stat],
                     cause))
      return false;
  }
  storeStats(stats, record);
  return true;
}

bool readBitGroups(const Json& value, CharacterRecord& record, std::string& cause) {
  std::string where = std::string(kBitsKey) + ".";
  if (!value.is_object()) {
    cause = inQuotes(kBitsKey) + " is not an object";
    return false;
  }
  std::vector<std::string> keys;
  for (const BitGroup& group : kBitGroups) keys.emplace_back(1, group.letter);
  if (!checkKeys(value, viewsOf(keys), {}, where, cause)) return false;
  for (const BitGroup& group : kBitGroups) {
    std::string key(1, group.letter);
    if (!readBitText(value[key], where + key, bitGroupWidth(group), bitGroupBits(record, group),
                     cause))
      return false;
  }
  return true;
}

bool readSmall(const Json& value, CharacterRecord& record, std::string& cause) {
  std::string key(kSmallKey);
  if (!value.is_array() || value.size() != kSmallNumbers.size()) {
    cause = inQuotes(key) + " is not an array of " + std::to_string(kSmallNumbers.size()) +
            " numbers";
    return false;
  }
  for (std::size_t i = 0; i < kSmallNumbers.size(); ++i) {
    int32_t number = 0;
    if (!readInteger(value[i], key + "[" + std::to_string(i) + "]",
                     largestValue(fieldLayout(kSmallNumbers[i]).width), number, cause))
      return false;
    // Numbers before a bad one are stored already; the caller never sees them, since the record
    // here is readMemberObject's scratch copy.
    setNumberField(record, kSmallNumbers[i], number);
  }
  return true;
}

bool readMember(const Json& document, CharacterRecord& record, std::string& cause) {
  if (!document.is_object()) {
    cause = "not a JSON object";
    return false;
  }
  const std::string formatKey(kFormatKey);
  auto format = document.find(formatKey);
  // `format` may be missing or no string at this point, hence both tests. A party is told apart
  // before the key check, so that its own cause comes ahead of one about keys.
  if (format != document.end() && format->is_string() &&
      format->get_ref<const std::string&>() == kPartyFormat) {
    cause = "a whole party; IMPORT takes one member";
    return false;
  }
  if (!checkKeys(document, kMemberKeys, {}, "", cause)) return false;
  // The key check has made sure that `format` is there, so the iterator can be followed.
  const std::string* formatText = stringOf(*format, formatKey, cause);
  if (!formatText) return false;
  if (*formatText != kMemberFormat) {
    cause = inQuotes(formatKey) + " is not " + inQuotes(kMemberFormat);
    return false;
  }
  for (const NameKey& name : kNameKeys)
    if (!readName(document[std::string(name.key)], name, record, cause)) return false;
  if (!readStats(document[std::string(kStatsKey)], record, cause)) return false;
  if (!readBitGroups(document[std::string(kBitsKey)], record, cause)) return false;
  if (!readSmall(document[std::string(kSmallKey)], record, cause)) return false;
  return readBitText(document[std::string(kTailKey)], std::string(kTailKey),
                     fieldLayout(kTailField).width, fieldCharacters(record, kTailField), cause);
}

}  // namespace

Json memberObject(const CharacterRecord& record) {
  // ordered_json keeps keys in the order they are added, so the order of these statements is the
  // order in the text.
  Json member = Json::object();
  member[std::string(kFormatKey)] = std::string(kMemberFormat);
  for (const NameKey& name : kNameKeys)
    member[std::string(name.key)] = nameText(record, name.field);
  // The object's members sit in a vector, so adding a key to `member` may move them: `stats`,
  // `bits` and `small` may each be used only until the next key goes in.
  Json& stats = member[std::string(kStatsKey)] = Json::object();
  for (int stat = 0; stat < kStatCount; ++stat)
    stats[statKey(stat)] = savedValue(stat, numberField(record, statField(stat)));
  Json& bits = member[std::string(kBitsKey)] = Json::object();
  for (const BitGroup& group : kBitGroups)
    bits[std::string(1, group.letter)] = rawText(bitGroupBits(record, group), bitGroupWidth(group));
  Json& small = member[std::string(kSmallKey)] = Json::array();
  for (RecordField field : kSmallNumbers) small.push_back(keptValue(field, numberField(record, field)));
  member[std::string(kTailKey)] =
      rawText(fieldCharacters(record, kTailField), fieldLayout(kTailField).width);
  return member;
}

// Indents by two blanks and leaves characters above 127 unescaped. A byte sequence that is not
// UTF-8 comes out as the replacement character, where the default handler would throw.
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
