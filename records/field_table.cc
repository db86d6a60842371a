#include "records/field_table.h"

namespace {

// The letters run from A without a gap; the stats come in pairs, a current
// value with its labels and its maximum without; a field with no letter has
// a label in CHANGES.
constexpr bool tableIsConsistent() {
  for (const FieldNames& f : kFieldTable)
    if (f.letter == 0 && f.changeLabel.empty()) return false;
  char letter = 'A';
  for (const FieldNames& f : kFieldTable)
    if (f.letter != 0 && f.letter != letter++) return false;
  for (std::size_t stat = 0; stat < kStatFields.size(); ++stat) {
    bool current = stat % 2 == 0;
    if (kStatFields[stat].label.empty() == current) return false;
    if (kStatFields[stat].shortLabel.empty() == current) return false;
  }
  return kStatFields.size() % 2 == 0;
}
static_assert(tableIsConsistent());

}  // namespace
