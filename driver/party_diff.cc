#include "driver/party_diff.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "driver/party_load.h"
#include "edits/party_changes.h"
#include "records/party_extent.h"

namespace {

// How many of the bits from `from` up to `to` differ between two images of
// one length.
int64_t differingBits(const BitImage& one, const BitImage& other, int64_t from, int64_t to) {
  int64_t count = 0;
  for (int64_t i = from; i < to; ++i) count += one.bits[i] != other.bits[i];
  return count;
}

}  // namespace

std::optional<std::string> outsidePartyLine(const LoadedParty& old, const LoadedParty& now) {
  const BitImage& one = *old.image;
  const BitImage& other = *now.image;
  if (one.length != other.length || old.leaderPosition != now.leaderPosition)
    return "outside the party: the files differ in size or in the party's place";
  int64_t partyEnd = std::min<int64_t>(one.length, int64_t{old.leaderPosition} + kPartyBits);
  int64_t differing = differingBits(one, other, 0, old.leaderPosition) +
                      differingBits(one, other, partyEnd, one.length);
  if (differing == 0) return std::nullopt;
  return "outside the party: " + std::to_string(differing) + " bits differ";
}

ExitStatus printPartyDiff(const DiffLine& commandLine, RunState& state) {
  LoadedParty old;
  LoadedParty now;
  if (!loadParty(commandLine.oldGame, state, LoadFor::kReading, old) ||
      !loadParty(commandLine.newGame, state, LoadFor::kReading, now))
    return ExitStatus::kFailure;
  std::vector<std::string> lines = partyDifferences(old.edit->party, now.edit->party);
  if (std::optional<std::string> outside = outsidePartyLine(old, now)) lines.push_back(*outside);
  printChangeLines(state.out, lines);
  // A full disk or a closed pipe must not pass for an answer; the end of
  // the run says why standard output was lost.
  if (std::fflush(state.out) != 0 || std::ferror(state.out)) return ExitStatus::kFailure;
  return lines.empty() ? ExitStatus::kSuccess : ExitStatus::kDifferent;
}
