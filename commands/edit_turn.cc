/*
 * Cuts a message to the limit before storing it.
 */
#include "commands/edit_turn.h"

#include <utility>

void setStatus(std::string& statusLine, std::string text) {
  if (text.size() > kMaxStatusLine) text.resize(kMaxStatusLine);
  statusLine = std::move(text);
}
