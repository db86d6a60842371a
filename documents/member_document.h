// A party member as a JSON document: what EXPORT writes and IMPORT reads,
// and the piece of the party document that --json prints for each member.
//
// The document holds every field of the record: the two names as strings of
// their 7-bit codes without the trailing NULs, the 18 stats and the five bit
// groups (as strings of '0' and '1') under their keys in the field table,
// the two small numbers and the tail. Stats and small numbers are
// written as the saved game keeps them, so a member written and read back
// unchanged gives back the same 1045 bits. The reader takes nothing that it
// would have to cut or wrap: every key, type and range is checked, and the
// first fault found is told in a few words.
//
// Those words are a cause in a string, not a Failure: a document that reads
// wrong is a fault of its text, found by parsing, and no step on a file has
// failed. The file steps around it (the read and the write of the document)
// fail as every file step does, in files/failure.h.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "records/character_record.h"
#include "records/field_table.h"

/// The first key of every document, and the formats it names.
constexpr std::string_view kFormatKey = "format";
constexpr std::string_view kMemberFormat = "tavrin-member/1";
constexpr std::string_view kPartyFormat = "tavrin-party/1";

/// The parts of a member object after its format, in the order written:
/// the fields of one kind of the field table, each at the top under its own
/// key (a part without a key), or together under the part's key, in an
/// object of their keys or in an array by their place.
struct MemberPart {
  FieldKind kind;
  std::string_view key;
  bool inArray;
};
inline constexpr MemberPart kMemberParts[] = {
    {FieldKind::kName, "", false},           {FieldKind::kStat, "stats", false},
    {FieldKind::kBitGroup, "bits", false},   {FieldKind::kSmallNumber, "small", true},
    {FieldKind::kTail, "", false},
};

/// How many keys a member object has at its top.
constexpr std::size_t memberKeyCount() {
  std::size_t count = 1;
  for (const MemberPart& part : kMemberParts)
    count += part.key.empty() ? fieldsOfKind(part.kind).size() : 1;
  return count;
}

/// The keys of a member object, in the order they are written.
constexpr std::array<std::string_view, memberKeyCount()> memberKeys() {
  std::array<std::string_view, memberKeyCount()> keys{kFormatKey};
  std::size_t next = 1;
  for (const MemberPart& part : kMemberParts) {
    if (!part.key.empty()) keys[next++] = part.key;
    for (const FieldNames& f : fieldsOfKind(part.kind))
      if (part.key.empty()) keys[next++] = f.key;
  }
  return keys;
}
inline constexpr auto kMemberKeys = memberKeys();

/// The longest member document the reader takes, in bytes.
constexpr std::size_t kMaxMemberDocument = 64 * 1024;

/// The member object of `record`, its keys in the order of kMemberKeys.
nlohmann::ordered_json memberObject(const CharacterRecord& record);

/// A document as text: indented by two blanks, ending with a line feed. A
/// string that is no UTF-8 (a path from the command line) has each bad byte
/// replaced by U+FFFD.
std::string documentText(const nlohmann::ordered_json& document);

/// The member document of `record` as text.
std::string memberDocument(const CharacterRecord& record);

/// Why no member document is read into slot `slot` when its record runs
/// past the end of the file.
std::string slotPastEndCause(int32_t slot);

/// Parses `text` as one JSON document in which no object gives a key
/// twice. False with the cause, "not valid JSON at line L, column C" or
/// "key "K" given twice", when it is none.
bool parseDocument(std::string_view text, nlohmann::ordered_json& document, std::string& cause);

/// "not valid JSON at line L, column C", the place of the byte at `offset`
/// of `text`, counted from 1 as parseDocument counts.
std::string notValidJsonAt(std::string_view text, std::size_t offset);

/// Reads the member object `object`, as a member document holds it, into
/// `record`; `object` may also have any of `otherKeys`, which the caller
/// reads (a party document's member has its slot and its bit). False with
/// the cause, `record` as it was, when it is none.
bool readMemberObject(const nlohmann::ordered_json& object,
                      std::span<const std::string_view> otherKeys, CharacterRecord& record,
                      std::string& cause);

/// `name` between double quotes, as the causes name a key.
std::string inQuotes(std::string_view name);

/// Whether `object` has each of `keys`, perhaps some of `optionalKeys`, and
/// no other key; else the cause ("unknown key", "missing key"), which puts
/// `where` before the key's name.
bool checkKeys(const nlohmann::ordered_json& object, std::span<const std::string_view> keys,
               std::span<const std::string_view> optionalKeys, const std::string& where,
               std::string& cause);

/// Reads `value`, named `name` in the cause, as an integer from 0 to
/// `largest` into `result`.
bool readInteger(const nlohmann::ordered_json& value, const std::string& name, int64_t largest,
                 int32_t& result, std::string& cause);

/// Whether `member`'s first name can take the place of `present`'s: the
/// search meets a first name by its codes up to the first NUL, so a name
/// that differs from the one there must hold nothing but NULs after its
/// first NUL. False with the cause when it does not.
bool firstNameCanBeSearched(const CharacterRecord& member, const CharacterRecord& present,
                            std::string& cause);

/// Reads a member document into `record`, every field of it. False when
/// `text` is none, with a short cause (where the JSON breaks, or which key
/// or value is wrong) in `cause`; `record` is then as it was.
bool readMemberDocument(std::string_view text, CharacterRecord& record, std::string& cause);
