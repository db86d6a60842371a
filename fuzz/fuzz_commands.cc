// Arbitrary bytes as the script of a run's edit loops over a party of four
// copies of a fixed record, moved and swapped as the party loop does. After
// every loop each member's raw bit groups hold only '0' and '1', and nothing
// outside its stats and bit groups has changed. Scripts that could name
// EXPORT or IMPORT are left out: they would write and read files anywhere
// on the machine the fuzzer runs on.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/command_table.h"
#include "commands/edit_outcome.h"
#include "commands/member_transfer.h"
#include "edits/stat_table.h"
#include "loop/party_loop.h"
#include "tests/record_fixture.h"
#include "text/conversions.h"

namespace {

void check(const CharacterRecord& record, const CharacterRecord& before) {
  CharacterRecord expected = before;
  storeStats(statsOf(record), expected);
  for (const BitGroup& group : kBitGroups) {
    const char* bits = bitGroupBits(record, group);
    for (int32_t i = 0; i < bitGroupWidth(group); ++i)
      if (bits[i] != '0' && bits[i] != '1') std::abort();
    std::memcpy(bitGroupBits(expected, group), bits, static_cast<std::size_t>(bitGroupWidth(group)));
  }
  if (std::memcmp(&expected, &record, sizeof record) != 0) std::abort();
}

// Whether any line of the script could be an EXPORT or an IMPORT.
bool namesAFileCommand(std::string_view script) {
  std::string upper = toUpperCopy(script);
  for (const Command& command : commandTable())
    if ((command.run == exportMember || command.run == importMember) &&
        upper.find(command.word) != std::string::npos)
      return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static std::FILE* keyboard = std::fopen("/dev/null", "r");  // ends at once
  static std::FILE* sink = std::fopen("/dev/null", "w");
  if (size == 0) return 0;
  if (namesAFileCommand({reinterpret_cast<const char*>(data), size})) return 0;
  std::FILE* script = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (!script) return 0;
  std::clearerr(keyboard);
  RunState state{.input = {script}, .keyboard = keyboard, .out = sink, .err = sink};
  static PartyEdit party;  // large for the stack of a fuzzed run
  for (CharacterRecord& member : party.party.slots) member = testing_support::variedRecord();
  startPartyEdit(party);
  const CharacterRecord before = testing_support::variedRecord();
  // As the party loop edits, until a loop ends the editing; every loop
  // takes at least one line.
  PartyLoop loop{state, party};
  for (;;) {
    EditOutcome outcome = editOneMember(loop);
    for (const CharacterRecord& member : party.party.slots) check(member, before);
    if (endsEditing(outcome)) break;
  }
  closeScript(state);
  return 0;
}
