// One row of the command language: a command word, the text HELP shows for
// it, the arguments Tab completes after it, and what it does.
#pragma once

#include <span>
#include <string_view>

#include "commands/edit_outcome.h"
#include "commands/edit_turn.h"

struct Command {
  std::string_view word;     // in capitals; "" for the row that takes every other line
  std::string_view usage;    // as HELP lists it; "" when listed with the row before
  std::string_view summary;  // its lines after the first are indented under the first
  std::span<const std::string_view> arguments;  // that Tab completes after the word
  EditOutcome (*run)(EditTurn& turn, std::string_view argument);
};
