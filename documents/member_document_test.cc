/*
 * Runs the member document's writer and reader against each other and against literal JSON. The
 * writing tests build a record, turn it into text, parse that with the JSON library and compare
 * keys and values with the field tables. The reading tests feed text back and compare the
 * resulting record byte for byte. Refusals go through one shared loop, which takes pairs of text
 * and exact cause and checks that the target record was left alone; most of those texts are a good
 * document with one edit.
 */
#include "documents/member_document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "records/field_table.h"
#include "tests/record_fixture.h"

namespace {

using Json = nlohmann::ordered_json;

// The literals below, such as "TOVIK", the small numbers 2 and 1 and the tail length of 546,
// belong to this record. A change to the fixture has to be followed by a change to them.
CharacterRecord sampleRecord() { return testing_support::variedRecord(); }

// Compares all bytes of the struct, so a field added to the record later is covered without a
// change here.
bool sameRecord(const CharacterRecord& a, const CharacterRecord& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(MemberDocument, HoldsEveryFieldOfTheRecordInOrder) {
  CharacterRecord record = sampleRecord();
  std::string text = memberDocument(record);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  // 31 characters are the brace and line feed (2), the indent (2), the quoted key (8), the colon
  // and blank (2) and the quoted format (17). The check pins both the indent of two and the format
  // as first key.
  EXPECT_EQ(text.substr(0, 31), "{\n  \"format\": \"tavrin-member/1\"");
  // The ordered JSON type keeps keys as the text gives them. The plain type would sort them, and
  // the comparison with kMemberKeys would then say nothing about the written order.
  Json document = Json::parse(text);
  std::vector<std::string> keys;
  for (const auto& item : document.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, std::vector<std::string>(kMemberKeys.begin(), kMemberKeys.end()));
  EXPECT_EQ(document["first_name"], "TOVIK");
  EXPECT_EQ(document["second_name"], "QUICKFINGERS");
  // The count must stop the test when it is wrong, because the loop uses `stat` as an index into
  // kStatFields and an extra key would read past its end.
  ASSERT_EQ(document["stats"].size(), kStatFields.size());
  std::size_t stat = 0;
  for (const auto& item : document["stats"].items()) {
    EXPECT_EQ(item.key(), kStatFields[stat].key);
    EXPECT_EQ(item.value(), numberField(record, kStatFields[stat].field)) << item.key();
    ++stat;
  }
  ASSERT_EQ(document["bits"].size(), kBitGroups.size());
  for (const FieldNames& group : kBitGroups) {
    // A bit group's key is its single letter, made into a string of length one.
    std::string key(1, group.letter);
    EXPECT_EQ(document["bits"][key],
              std::string(fieldCharacters(record, group.field),
                          static_cast<std::size_t>(fieldLayout(group.field).width)))
        << key;
  }
  EXPECT_EQ(document["small"], Json::array({2, 1}));
  // The length is given so that the whole array is compared, whatever characters it holds.
  EXPECT_EQ(document["tail"], std::string(record.tailBits, sizeof record.tailBits));
}

// Values wider than their field are cut to its low bits: 1025 - 1024 = 1 in 10 bits, -1 becomes
// 2^14 - 1 = 16383, 296 - 256 = 40 in 8 bits, and 6 (binary 110) keeps 10, which is 2. The name
// byte 0xD4 loses bit 7 and becomes 0x54, 'T'.
TEST(MemberDocument, WritesWhatTheSavedGameKeeps) {
  CharacterRecord record = sampleRecord();
  record.health = 1025;        // 10 bits
  record.stamina = -1;         // 14 bits
  record.strength = 256 + 40;  // 8 bits
  record.smallValue1 = 6;      // 2 bits
  record.firstName[0] = static_cast<char>(0xD4);  // 'T' with bit 7 set
  Json document = Json::parse(memberDocument(record));
  EXPECT_EQ(document["stats"]["health"], 1);
  EXPECT_EQ(document["stats"]["stamina"], 16383);
  EXPECT_EQ(document["stats"]["strength"], 40);
  EXPECT_EQ(document["small"][0], 2);
  EXPECT_EQ(document["first_name"], "TOVIK");
}

TEST(MemberDocument, NamesDropTrailingNulsAndKeepInnerOnes) {
  CharacterRecord record = sampleRecord();
  std::memcpy(record.firstName, "A\0B\x01\0\0\0", 7);
  std::memset(record.secondName, 0, sizeof record.secondName);
  std::string text = memberDocument(record);
  EXPECT_NE(text.find("\"first_name\": \"A\\u0000B\\u0001\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"second_name\": \"\""), std::string::npos) << text;
  CharacterRecord read = testing_support::testRecord();
  std::string cause;
  ASSERT_TRUE(readMemberDocument(text, read, cause)) << cause;
  EXPECT_TRUE(sameRecord(read, record));
}

TEST(MemberDocument, ReadsBackWhatItWrote) {
  // The third record has names of exactly 7 and 15 characters, so there is no trailing NUL to drop
  // and the longest allowed names are read back.
  const CharacterRecord records[] = {sampleRecord(), testing_support::testRecord(),
                                     testing_support::testRecord({.firstName = "SEVENCH",
                                                                  .secondName = "FIFTEEN CHARSXY",
                                                                  .firstStat = 0,
                                                                  .statStep = 0,
                                                                  .bitPeriod = 1,
                                                                  .tailBit = '0'})};
  for (const CharacterRecord& record : records) {
    CharacterRecord read = sampleRecord();
    // The target starts as a copy of the first record, so a read that left fields alone could pass
    // unseen. The changed health gives the read something it has to overwrite.
    read.health = 999;
    std::string cause;
    ASSERT_TRUE(readMemberDocument(memberDocument(record), read, cause)) << cause;
    EXPECT_TRUE(sameRecord(read, record)) << record.firstName;
  }
}

TEST(MemberDocument, AcceptsAnyLayoutOfTheSameDocument) {
  CharacterRecord record = sampleRecord();
  Json document = memberObject(record);
  // Keys in another order, no indent, a trailing NUL in a name: the same member.
  nlohmann::json reordered = document;
  // The length 6 keeps the NUL in the string; from the bare literal it would be lost. The name is
  // then still within its 7 characters, and the NUL counts as padding.
  reordered["first_name"] = std::string("TOVIK\0", 6);
  CharacterRecord read = testing_support::testRecord();
  std::string cause;
  // The plain JSON type sorts its keys, so "bits" comes first here and "format" third: the reader
  // may not rely on the format being the first key.
  ASSERT_TRUE(readMemberDocument(reordered.dump(), read, cause)) << cause;
  EXPECT_TRUE(sameRecord(read, record));
}

// The cause is compared whole, so a change to the reader's wording has to be made in these tables
// as well.
struct RefusedDocument {
  std::string text;
  std::string cause;  // what the status line shows after the file name
};

// Each document is refused with its cause and leaves the member as it was.
void expectRefused(const std::vector<RefusedDocument>& cases) {
  for (const auto& c : cases) {
    // All cases fail at the same lines of this loop, so the trace tells by its cause which one it
    // was.
    SCOPED_TRACE(c.cause);
    CharacterRecord record = testing_support::testRecord();
    // Many of the texts are good up to a single bad value. A reader that filled the record as it
    // went would show here wherever the two members differ.
    const CharacterRecord before = record;
    std::string cause;
    EXPECT_FALSE(readMemberDocument(c.text, record, cause));
    EXPECT_EQ(cause, c.cause);
    EXPECT_TRUE(sameRecord(record, before));
  }
}

// The sample member's document, changed by `edit`.
std::string edited(const std::function<void(Json&)>& edit) {
  // Built afresh on each call, so one case's edit does not carry over into the next.
  Json document = memberObject(sampleRecord());
  edit(document);
  // The library throws when it writes a string that is not UTF-8, so an edit must leave valid
  // UTF-8. The case with the lone byte 0xFF is therefore given as raw text instead.
  return document.dump(2);
}

// One fault each in the text or the keys.
TEST(MemberDocument, RefusesEveryFaultOfTextOrKeysWithItsCause) {
  // Written without a final line feed, so the last line is a lone brace and an added "x" stands at
  // column 2 of it. The number of line feeds plus one is that line's number.
  std::string goodText = memberObject(sampleRecord()).dump(2);
  // Some cases also fix which cause wins. The added first "tail" has a bad value, but the repeated
  // key is told because it is found while parsing. The misspelt "frist_name" also leaves
  // "first_name" missing, and the unknown key is the one told. Columns count bytes from 1: the
  // byte 0xFF comes after the 16 bytes of `{"first_name": "`, so it is at 17.
  expectRefused({
      {"", "not valid JSON at line 1, column 1"},
      {"{\n  \"format\": \n}", "not valid JSON at line 3, column 1"},
      {goodText + "x", "not valid JSON at line " +
                           std::to_string(std::count(goodText.begin(), goodText.end(), '\n') + 1) +
                           ", column 2"},
      {"{\"first_name\": \"\xff\"}", "not valid JSON at line 1, column 17"},
      {"{\"format\": 1, // a comment\n}", "not valid JSON at line 1, column 15"},
      {"[]", "not a JSON object"},
      {"5", "not a JSON object"},
      {"\"tavrin-member/1\"", "not a JSON object"},
      {"{\n  \"tail\": \"0\",\n" + goodText.substr(2), "key \"tail\" given twice"},
      {edited([](Json& d) { d["format"] = "tavrin-party/1"; }),
       "a whole party; IMPORT takes one member"},
      {edited([](Json& d) { d.erase("tail"); }), "missing key \"tail\""},
      {edited([](Json& d) { d.erase("format"); }), "missing key \"format\""},
      {edited([](Json& d) { d["age"] = 5; }), "unknown key \"age\""},
      {edited([](Json& d) { d["frist_name"] = d["first_name"]; d.erase("first_name"); }),
       "unknown key \"frist_name\""},
      {edited([](Json& d) { d["stats"].erase("health"); }), "missing key \"stats.health\""},
      {edited([](Json& d) { d["stats"]["luck"] = 1; }), "unknown key \"stats.luck\""},
      {edited([](Json& d) { d["bits"]["X"] = "0"; }), "unknown key \"bits.X\""},
      {edited([](Json& d) { d["bits"].erase("W"); }), "missing key \"bits.W\""},
  });
}

// The one pass builds what the library's own parser builds, in the order
// the text gives, and refuses at the first fault in the text: a key given
// twice in one object, or where the text stops being JSON.
TEST(MemberDocument, TheParseBuildsTheDocumentAndStopsAtTheFirstFault) {
  // 18446744073709551615 is 2^64 - 1, which fits only an unsigned number. The last two texts
  // repeat a key in nested or neighbouring objects, which is allowed: only a repeat within one
  // object counts.
  const char* parsed[] = {
      "5",
      "\"text\"",
      "null",
      "[]",
      "{}",
      " [true, false, null, -1, 18446744073709551615, 2.5e3, \"\\u00e9\"] ",
      "{\"b\": 1, \"a\": {\"b\": [1, {\"b\": 2}], \"a\": {}}, \"c\": [[], [[{}]]]}",
      "[{\"k\": 1}, {\"k\": 2}, {\"k\": {\"k\": 3}}]",
  };
  for (const char* text : parsed) {
    Json document;
    std::string cause;
    ASSERT_TRUE(parseDocument(text, document, cause)) << text << ": " << cause;
    Json library = Json::parse(text);
    // The library holds 5 and 5.0 to be equal, so this alone would miss a number kept as the wrong
    // type; the text compared next shows the difference.
    EXPECT_EQ(document, library) << text;
    EXPECT_EQ(document.dump(), library.dump()) << text;  // the keys in the same order
  }
  // In the second text the repeated "b" comes before the missing value of "c" and is told; in the
  // third the stray comma at column 10 comes before the repeated "a". The last text has a second
  // value after a complete first one, refused where it starts, at column 10.
  const struct {
    const char* text;
    const char* cause;
  } refused[] = {
      {"[{\"k\": 1}, {\"a\": {}, \"k\": 2, \"a\": 3}]", "key \"a\" given twice"},
      {"{\"a\": {\"b\": 1, \"b\": 2}, \"c\": }", "key \"b\" given twice"},
      {"{\"a\": [1,,], \"a\": 2}", "not valid JSON at line 1, column 10"},
      {"{\"a\": 1,\n \"b\": 2,\n \"c\" 3}", "not valid JSON at line 3, column 6"},
      {"{\"a\": 1} {\"a\": 1}", "not valid JSON at line 1, column 10"},
  };
  for (const auto& c : refused) {
    // Starts with a value of its own, so that a document cleared or half built by a failed parse
    // can be told from one left alone.
    Json document = Json::array({"as it was"});
    std::string cause;
    EXPECT_FALSE(parseDocument(c.text, document, cause)) << c.text;
    EXPECT_EQ(cause, c.cause) << c.text;
    EXPECT_EQ(document, Json::array({"as it was"})) << c.text;
  }
}

// One fault each in a value.
TEST(MemberDocument, RefusesEveryFaultOfAValueWithItsCause) {
  // Without its first character the tail is 545 long and fails on length. With "x" put in that
  // place it is 546 again, so only the character can be wrong.
  std::string tail = memberObject(sampleRecord())["tail"];
  // Limits are tried one step outside: 1024 for 10 bits, 16384 for 14, 256 for 8 and 4 for 2. The
  // 64-bit extremes check that the range is tested before narrowing, since the low 32 bits of
  // INT64_MIN are 0 and would pass for a good value. 5.0 is refused although whole, because it is
  // written as a fraction. The bytes C3 89 are one character of code 201, above 127.
  expectRefused({
      {edited([](Json& d) { d["format"] = "tavrin-member/2"; }),
       "\"format\" is not \"tavrin-member/1\""},
      {edited([](Json& d) { d["format"] = 1; }), "\"format\" is not a string"},
      {edited([](Json& d) { d["first_name"] = 5; }), "\"first_name\" is not a string"},
      {edited([](Json& d) { d["first_name"] = "ABCDEFGH"; }),
       "\"first_name\" is longer than 7 characters"},
      {edited([](Json& d) { d["second_name"] = std::string(16, 'X'); }),
       "\"second_name\" is longer than 15 characters"},
      {edited([](Json& d) { d["first_name"] = "\xc3\x89LI"; }),
       "\"first_name\" holds a character code above 127"},
      {edited([](Json& d) { d["stats"] = Json::array(); }), "\"stats\" is not an object"},
      {edited([](Json& d) { d["stats"]["health"] = 5.0; }), "\"stats.health\" is not an integer"},
      {edited([](Json& d) { d["stats"]["health"] = 7.5; }), "\"stats.health\" is not an integer"},
      {edited([](Json& d) { d["stats"]["mana"] = true; }), "\"stats.mana\" is not an integer"},
      {edited([](Json& d) { d["stats"]["mana_max"] = "5"; }),
       "\"stats.mana_max\" is not an integer"},
      {edited([](Json& d) { d["stats"]["anti_fire"] = nullptr; }),
       "\"stats.anti_fire\" is not an integer"},
      {edited([](Json& d) { d["stats"]["health"] = 1024; }),
       "\"stats.health\" is outside 0 to 1023"},
      {edited([](Json& d) { d["stats"]["health_max"] = -1; }),
       "\"stats.health_max\" is outside 0 to 1023"},
      {edited([](Json& d) { d["stats"]["stamina_max"] = 16384; }),
       "\"stats.stamina_max\" is outside 0 to 16383"},
      {edited([](Json& d) { d["stats"]["strength"] = 256; }),
       "\"stats.strength\" is outside 0 to 255"},
      {edited([](Json& d) { d["stats"]["wisdom"] = UINT64_MAX; }),
       "\"stats.wisdom\" is outside 0 to 255"},
      {edited([](Json& d) { d["stats"]["wisdom"] = INT64_MIN; }),
       "\"stats.wisdom\" is outside 0 to 255"},
      {edited([](Json& d) { d["bits"] = "0"; }), "\"bits\" is not an object"},
      {edited([](Json& d) { d["bits"]["S"] = std::string(27, '0'); }),
       "\"bits.S\" is not 28 characters long"},
      {edited([](Json& d) { d["bits"]["U"] = std::string(60, '0') + "2"; }),
       "\"bits.U\" holds a character other than '0' and '1'"},
      {edited([](Json& d) { d["bits"]["V"] = 1; }), "\"bits.V\" is not a string"},
      {edited([](Json& d) { d["small"] = Json::array({1}); }),
       "\"small\" is not an array of 2 numbers"},
      {edited([](Json& d) { d["small"] = "12"; }), "\"small\" is not an array of 2 numbers"},
      {edited([](Json& d) { d["small"] = Json::array({1, 4}); }),
       "\"small[1]\" is outside 0 to 3"},
      {edited([](Json& d) { d["small"] = Json::array({-1, 0}); }),
       "\"small[0]\" is outside 0 to 3"},
      {edited([](Json& d) { d["small"] = Json::array({1.0, 0}); }),
       "\"small[0]\" is not an integer"},
      {edited([&](Json& d) { d["tail"] = tail.substr(1); }), "\"tail\" is not 546 characters long"},
      {edited([&](Json& d) { d["tail"] = "x" + tail.substr(1); }),
       "\"tail\" holds a character other than '0' and '1'"},
  });
}

// The closing brace is the last byte before the line feed, so any cut that drops it leaves the
// object open. The longest cut tried is two bytes short of the text.
TEST(MemberDocument, EveryShorterCutIsRefused) {
  std::string text = memberDocument(sampleRecord());
  // Only the final line feed may go.
  for (std::size_t length = 0; length + 1 < text.size(); ++length) {
    CharacterRecord record = testing_support::testRecord();
    std::string cause;
    // The view ends at the cut while the rest of the text still follows in memory, so a reader
    // that looked past the given length would find the whole document and fail the test.
    EXPECT_FALSE(readMemberDocument(std::string_view(text).substr(0, length), record, cause))
        << length;
    // The place named in the cause moves with the cut, so only its presence is checked.
    EXPECT_FALSE(cause.empty()) << length;
  }
}

}  // namespace
