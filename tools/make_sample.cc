// Writes the sample saved game: a few kilobytes of game-like filler with
// the sample party at a bit offset that is not on a byte boundary. With
// --planted-name the leader's second name is a sequence that would set a
// terminal's window title, for the test at a real terminal.
#include <cstdio>
#include <cstring>

#include "tools/sample_game.h"

namespace {

constexpr int64_t kPartyBit = 8 * 2345 + 3;
constexpr std::size_t kFileBytes = 6144;
constexpr uint32_t kFillerSeed = 2026;

}  // namespace

int main(int argc, char** argv) {
  bool planted = argc == 3 && std::strcmp(argv[2], "--planted-name") == 0;
  if (argc != 2 && !planted) {
    std::fprintf(stderr, "usage: make_sample <output file> [--planted-name]\n");
    return 2;
  }
  std::array<fixtures::Member, 4> party =
      planted ? fixtures::plantedNameParty() : fixtures::sampleParty();
  std::vector<uint8_t> bytes = fixtures::buildSavedGame(party, kPartyBit, kFileBytes, kFillerSeed);
  const std::string& leader = party[0].firstName;
  if (fixtures::findName(bytes, leader) != kPartyBit ||
      fixtures::findName(bytes, leader, kPartyBit + 1) != -1) {
    std::fprintf(stderr, "make_sample: the leader's name is not unique in the sample\n");
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  written = std::fclose(out) == 0 && written;
  if (!written) std::perror(argv[1]);
  return written ? 0 : 1;
}
