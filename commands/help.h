// The text of HELP and of --help: the command language from the command
// table, the party as JSON, the stats with their widths, and the bit groups.
#pragma once

#include <cstdio>
#include <span>

#include "commands/command.h"

/// Prints `commands` with their usage, the stat letters with their fields'
/// widths and the largest values they keep, and the bit groups.
void printHelp(std::FILE* out, std::span<const Command> commands);
