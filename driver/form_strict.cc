#include "driver/form_strict.h"

#include <cstdio>
#include <cstring>

bool readStrictLine(FormWords given, RunState& state, EditLine& line) {
  for (const char* option : {kDebugOption, kDryRunOption}) {
    if (std::strcmp(given.words[2], option) != 0) continue;
    std::fprintf(state.err, "ERROR: --strict takes a script before %s\n", option);
    return false;
  }
  printBanner(state.out);
  line.strict = true;
  line.dryRun = given.dryRun;
  return readEditLine(given, state, line);
}
