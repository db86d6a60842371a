#include "driver/form_json.h"

bool readJsonLine(FormWords given, RunState& state, JsonLine& line) {
  return readPartyLine(given.words, state, line);
}
