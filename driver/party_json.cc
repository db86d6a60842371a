#include "driver/party_json.h"

#include <string>

#include "documents/party_document.h"
#include "driver/party_load.h"

ExitStatus printPartyJson(const JsonLine& commandLine, RunState& state) {
  LoadedParty loaded;
  if (!loadParty(commandLine, state, LoadFor::kReading, loaded)) return ExitStatus::kFailure;
  std::string document =
      partyDocument(loaded.edit->party, commandLine.savePath, loaded.leaderPosition);
  // A full disk or a closed pipe must not pass for a printed party; the
  // end of the run says why standard output was lost.
  bool printed = std::fwrite(document.data(), 1, document.size(), state.out) == document.size();
  printed = std::fflush(state.out) == 0 && printed;
  return printed ? ExitStatus::kSuccess : ExitStatus::kFailure;
}
