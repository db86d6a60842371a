// The text of HELP and of --help: the command language from the command
// table, the stats with the values their fields keep, the bit groups, and
// how numbers are read.
#pragma once

#include <cstdio>
#include <span>

#include "commands/command.h"

/// The widest line of HELP's text, and the most lines it takes, so that it
/// and the full screen after it fit an 80 x 24 terminal together.
constexpr std::size_t kHelpWidth = 79;
constexpr std::size_t kHelpLines = 11;

/// HELP's short text: `commands` in two columns with a few words each, the
/// stat letters with the range of values their fields keep, the bit groups,
/// and how numbers are read.
void printHelp(std::FILE* out, std::span<const Command> commands);

/// --help's long text: `commands` with their usage one a line, the party as
/// JSON, the stat letters with their fields' widths and the largest values
/// they keep, the bit groups, and how numbers are read.
void printLongHelp(std::FILE* out, std::span<const Command> commands);
