#include "driver/party_json.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "commands/party_document.h"
#include "driver/party_load.h"

int printPartyJson(const CommandLine& commandLine, RunState& state) {
  LoadedParty loaded;
  if (!loadParty(commandLine, state, loaded)) return kExitFailure;
  std::string document =
      partyDocument(*loaded.party, commandLine.savePath, loaded.leaderPosition);
  // A full disk or a closed pipe must not pass for a printed party.
  errno = 0;
  bool printed = std::fwrite(document.data(), 1, document.size(), state.out) == document.size();
  printed = std::fflush(state.out) == 0 && printed;
  if (!printed) {
    std::fprintf(state.err, "ERROR: could not write the party to standard output: %s\n",
                 std::strerror(errno ? errno : EIO));
    return kExitFailure;
  }
  return kExitSuccess;
}
