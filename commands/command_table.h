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
