/*
 * Changes one copy of a varied record per case and compares the full list of items, so a surplus
 * item or a wrong order fails too. Stats and bits have other listers and must give nothing here.
 */
#include "commands/record_changes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/record_fixture.h"

namespace {

using Changes = std::vector<std::string>;

// Calls the listers in the order in which a CHANGES line has them.
Changes listed(const CharacterRecord& loaded, const CharacterRecord& now) {
  Changes changes;
  listNameChanges(loaded, now, changes);
  listSmallChanges(loaded, now, changes);
  listTailChange(loaded, now, changes);
  return changes;
}

TEST(RecordChanges, NamesSmallNumbersAndTheTail) {
  const CharacterRecord loaded = testing_support::variedRecord();  // TOVIK QUICKFINGERS, 2, 1
  // TOVIK fills indices 0 to 4 and its NUL index 5, so a code at index 6 changes the field but not
  // the shown name; the item then has the same text twice.
  const struct {
    const char* what;
    std::function<void(CharacterRecord&)> change;
    Changes changes;
  } cases[] = {
      {"nothing", [](CharacterRecord&) {}, {}},
      {"first name",
       [](CharacterRecord& r) { std::memcpy(r.firstName, "ELSKAR\0", 7); },
       {"first \"TOVIK\" -> \"ELSKAR\""}},
      {"a code after a NUL",
       [](CharacterRecord& r) { r.firstName[6] = 'X'; },
       {"first \"TOVIK\" -> \"TOVIK\""}},
      {"second name emptied",
       [](CharacterRecord& r) { std::memset(r.secondName, 0, sizeof r.secondName); },
       {"second \"QUICKFINGERS\" -> \"\""}},
      {"both small numbers",
       [](CharacterRecord& r) {
         r.smallValue1 = 0;
         r.smallValue2 = 3;
       },
       {"small1 2 -> 0", "small2 1 -> 3"}},
      {"one tail bit",
       [](CharacterRecord& r) { r.tailBits[545] = r.tailBits[545] == '0' ? '1' : '0'; },
       {"tail changed"}},
      {"a whole other member", [](CharacterRecord& r) { r = testing_support::testRecord(); },
       {"first \"TOVIK\" -> \"MAELIS\"", "second \"QUICKFINGERS\" -> \"GREY\"", "small1 2 -> 0",
        "small2 1 -> 0", "tail changed"}},
      {"stats and bits alone",
       [](CharacterRecord& r) {
         r.health = 999;
         r.bitsF0[0] = r.bitsF0[0] == '0' ? '1' : '0';
       },
       {}},
  };
  for (const auto& c : cases) {
    // A fresh copy, so that no case sees the change of another.
    CharacterRecord now = loaded;
    c.change(now);
    EXPECT_EQ(listed(loaded, now), c.changes) << c.what;
  }
}

}  // namespace
