/*
 * Pins the document keys of the 18 stats, in letter order, against a list written out by hand, so
 * that a renamed key or a moved row fails here.
 */
#include "records/field_table.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

TEST(FieldTable, DocumentKeysInLetterOrder) {
  const char* keys[] = {
      "health",        "health_max",   "stamina",  "stamina_max",  "mana",       "mana_max",
      "strength",      "strength_max", "dexterity", "dexterity_max", "wisdom",   "wisdom_max",
      "vitality",      "vitality_max", "anti_magic", "anti_magic_max", "anti_fire", "anti_fire_max",
  };
  ASSERT_EQ(kStatFields.size(), std::size(keys));
  for (std::size_t stat = 0; stat < kStatFields.size(); ++stat)
    EXPECT_EQ(kStatFields[stat].key, keys[stat]) << stat;
}

}  // namespace
