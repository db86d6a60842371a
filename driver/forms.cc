#include "driver/forms.h"

#include <cstdio>

#include "records/locator.h"
#include "text/conversions.h"
#include "text/shown_text.h"

namespace {

// Whether the name `given`, in capitals as `searched`, can find a party;
// says why not when it cannot. The search would take such a name to the
// first clear bits of the file, where no party is, and a save would write
// into them.
bool nameFindsAParty(const std::string& given, const std::string& searched, RunState& state) {
  if (!nameHoldsNoCode(searched)) return true;
  std::fprintf(state.err, "ERROR: the name '%s' holds no letter, so no party can be found by it\n",
               shownText(given, state.err).c_str());
  return false;
}

}  // namespace

std::string usageLine(const Form& form) {
  std::string line = "tavrin";
  if (form.option) line += std::string(" ") + form.option;
  if (*form.synopsis) line += std::string(" ") + form.synopsis;
  return line;
}

bool readLeaderName(const char* argument, RunState& state, PartyLine& party) {
  party.leaderNameGiven = argument;
  party.leaderName = toUpperCopy(argument);
  return nameFindsAParty(party.leaderNameGiven, party.leaderName, state);
}

bool readPartyLine(Words words, RunState& state, PartyLine& party) {
  party.savePath = words[0];
  return readLeaderName(words[1], state, party);
}
