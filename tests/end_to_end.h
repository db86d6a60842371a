// What the end-to-end test files share: the names for bytes and folder
// listings they compare, the contents of the copies they list, the script
// of one edit, the banner and usage texts a run begins or ends
// with, and the sample party in a saved game (each file places it at a bit
// of its own, so that runs meet the party at more than one offset).
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fixture_builder.h"

using Bytes = std::vector<uint8_t>;
using Names = std::vector<std::string>;

namespace end_to_end {

inline const std::string kBanner =
    "\nTavrin - The Gorvane Editor\n"
    "Version 0.1 BETA\n"
    "Copyright (c) 2026 the Tavrin authors\n"
    "Free software under the MIT licence; see the LICENSE file.\n"
    "It comes with ABSOLUTELY NO WARRANTY, to the extent permitted by law.\n"
    "\n";

inline const std::string kUsage =
    "\nUSAGE: tavrin <filename> <charname> [scriptname]\n\n"
    "Params:\n"
    "  filename -   path to Velmoor saved game file\n"
    "  charname -   the first name of the first character in\n"
    "               in your party (the one in the top left corner)\n"
    "  scriptname - file to take commands from instead of keyboard\n\n";

/// The bytes of each file at `paths`, in their order.
inline std::vector<Bytes> contentsOf(const Names& paths) {
  std::vector<Bytes> contents;
  for (const std::string& path : paths) {
    std::ifstream in(path, std::ios::binary);
    contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return contents;
}

/// A script that sets slot 0's health to `health` and saves.
inline std::string edit(int32_t health) { return "A=" + std::to_string(health) + "\nQUIT\n"; }

/// The sample party at `partyBit` in `totalBytes` of filler from `seed`.
inline Bytes sampleGameAt(int64_t partyBit, std::size_t totalBytes = 2048, uint32_t seed = 7) {
  return fixtures::buildSavedGame(fixtures::sampleParty(), partyBit, totalBytes, seed);
}

}  // namespace end_to_end
