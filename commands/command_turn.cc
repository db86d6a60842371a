/*
 * Puts the working stats into a copy, so the turn's record stays as it was, and shortens status
 * messages.
 */
#include "commands/command_turn.h"

#include <utility>

CharacterRecord memberAsShown(const CommandTurn& turn) {
  CharacterRecord member = turn.record;
  storeStats(turn.stats, member);
  return member;
}

void setStatus(std::string& statusLine, std::string text) {
  if (text.size() > kMaxStatusLine) text.resize(kMaxStatusLine);
  statusLine = std::move(text);
}
