// The command language: one row per command word, with the text HELP shows
// for it and the arguments Tab completes after it. Dispatch, HELP and Tab
// completion all read this table.
#pragma once

#include <span>
#include <string_view>

#include "commands/command.h"

/// The word of the row for comments: a line whose first character other
/// than a blank or a tab is its character is a comment, whatever follows.
constexpr std::string_view kCommentWord = "#";

/// Every row, in the order HELP lists them.
std::span<const Command> commandTable();

/// The row of an upper-cased command word; the assignment row (word "")
/// for every word that no other row has, the empty one included.
const Command& commandFor(std::string_view word);

/// True when the upper-cased line is a comment.
bool isComment(std::string_view line);

/// True for the rows whose word Tab completes: all but the assignment and
/// the comment.
bool completedByTab(const Command& command);
