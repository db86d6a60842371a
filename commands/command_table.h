// The command language: one row per command word, with the text HELP shows
// for it and the arguments Tab completes after it. Dispatch, HELP and Tab
// completion all read this table.
#pragma once

#include <span>
#include <string_view>

#include "commands/command.h"

/// Every row, in the order HELP lists them.
std::span<const Command> commandTable();

/// The row of an upper-cased command word; the assignment row (word "")
/// for every word that no other row has, the empty one included.
const Command& commandFor(std::string_view word);

/// A row and the argument it runs with.
struct CommandCall {
  const Command& command;
  std::string_view argument;
};

/// The row an upper-cased line goes to: the row its leading word leads
/// (a comment); else the row of the text before the first blank, with all
/// the text after that blank; the assignment row takes the whole line.
CommandCall commandForLine(std::string_view line);

/// True for the rows whose word Tab completes: all but the assignment and
/// the comment.
bool completedByTab(const Command& command);
