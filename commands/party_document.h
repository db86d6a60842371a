// The whole party as one JSON document, as --json prints it: the saved
// game's path as given, the bit at which the party begins, and the four
// members in slot order, each a member object with its slot and its first
// bit after the tail.
#pragma once

#include <cstdint>
#include <string>

#include "records/character_record.h"

/// The party document of `party`, found at `partyBit` of the saved game
/// named `file`, as text ending with a line feed.
std::string partyDocument(const Party& party, const std::string& file, int32_t partyBit);
