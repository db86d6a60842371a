// One row of the command language: a command word, the texts HELP and
// --help show for it, what Tab completes after it, and what it does.
#pragma once

#include <span>
#include <string_view>

#include "commands/command_turn.h"
#include "commands/edit_outcome.h"

struct Command {
  std::string_view word;     // in capitals; "" for the row that takes every other line
  std::string_view usage;    // as HELP lists it; "" when listed with the row before
  std::string_view summary;  // --help's; its lines after the first are indented under the first
  std::span<const std::string_view> arguments;  // that Tab completes after the word
  EditResult (*run)(CommandTurn& turn, std::string_view argument);
  std::string_view brief = {};  // HELP's few words for it, beside its usage
  bool takesFileName = false;   // Tab completes its argument as a file name
  // Takes every line whose first character other than a blank or a tab
  // begins its word, whatever follows: the comment's row.
  bool leadsLine = false;
};
