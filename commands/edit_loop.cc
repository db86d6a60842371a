#include "commands/edit_loop.h"

#include <string_view>

#include "commands/assignment.h"
#include "commands/line_editor.h"
#include "commands/screen.h"
#include "commands/text.h"

namespace {

// One turn's view of the loop, as the commands see it.
struct EditTurn {
  RunState& state;
  CharacterRecord& record;
  StatTable& stats;
  std::string& statusLine;
};

void setStatus(std::string& statusLine, std::string text) {
  if (text.size() > kMaxStatusLine) text.resize(kMaxStatusLine);
  statusLine = std::move(text);
}

EditOutcome quit(EditTurn&, std::string_view) { return kOutcomeQuit; }
EditOutcome abort(EditTurn&, std::string_view) { return kOutcomeAbort; }
EditOutcome next(EditTurn&, std::string_view) { return kOutcomeNext; }
EditOutcome previous(EditTurn&, std::string_view) { return kOutcomePrevious; }

EditOutcome help(EditTurn& turn, std::string_view) {
  drawHelp(turn.state.out);
  return kOutcomeStay;
}

EditOutcome expert(EditTurn& turn, std::string_view argument) {
  if (argument == kExpertArguments[0] || argument == kExpertArguments[1]) {
    turn.state.expertMode = argument == kExpertArguments[0];
    setStatus(turn.statusLine, turn.state.expertMode ? "Expert mode activated"
                                                     : "Expert mode deactivated");
  } else {
    setStatus(turn.statusLine, "Unknown argument '" + std::string(argument) + "' to EXPERT");
  }
  return kOutcomeStay;
}

// Only the four slots can be swapped with: any other number would read as
// another outcome (SWAP -10 as quit).
EditOutcome swap(EditTurn& turn, std::string_view argument) {
  int32_t slot = decimalValue(argument);
  if (slot < 0 || slot >= kPartySize) {
    std::fprintf(turn.state.err, "ERROR: no slot %d to swap with\n", slot);
    return kOutcomeStay;
  }
  return kOutcomeSwapBase + slot;
}

const BitGroupField* bitGroupOf(char letter) {
  for (const BitGroupField& group : kBitGroups)
    if (group.letter == letter) return &group;
  return nullptr;
}

// BIT <group letter><index> <value>: sets one bit character of a group,
// which must stay inside the group and hold a '0' or a '1'.
EditOutcome setBit(EditTurn& turn, std::string_view argument) {
  std::FILE* err = turn.state.err;
  const BitGroupField* group = argument.empty() ? nullptr : bitGroupOf(argument[0]);
  if (!group) {
    std::fprintf(err, "ERROR: BIT argument '%s' invalid", std::string(argument).c_str());
    return kOutcomeStay;
  }
  std::size_t blank = argument.find(' ', 1);
  if (blank == std::string_view::npos) {
    std::fprintf(err, "ERROR: missing argument for ");
    return kOutcomeStay;
  }
  int32_t index = decimalValue(argument.substr(1, blank - 1));
  int32_t value = decimalValue(argument.substr(blank + 1));
  if (index < 0 || index >= group->width) {
    std::fprintf(err, "ERROR: BIT index %d outside 0-%d", index, group->width - 1);
  } else if (value != 0 && value != 1) {
    std::fprintf(err, "ERROR: BIT value %d must be 0 or 1", value);
  } else {
    bitGroupBits(turn.record, *group)[index] = static_cast<char>('0' + value);
  }
  return kOutcomeStay;
}

struct Command {
  const char* word;
  EditOutcome (*run)(EditTurn& turn, std::string_view argument);
};

constexpr Command kCommands[] = {
    {"QUIT", quit},     {"ABORT", abort}, {"NEXT", next}, {"PREV", previous},
    {"EXPERT", expert}, {"SWAP", swap},   {"BIT", setBit}, {"HELP", help},
};

// Carries out one upper-cased command line; anything that is no command
// word is an assignment.
EditOutcome dispatch(EditTurn& turn, const std::string& line) {
  std::size_t blank = line.find(' ');
  std::string_view word = std::string_view(line).substr(0, blank);
  std::string_view argument =
      blank == std::string::npos ? std::string_view() : std::string_view(line).substr(blank + 1);
  for (const Command& command : kCommands)
    if (word == command.word) return command.run(turn, argument);
  assignStat(line, turn.stats, turn.statusLine);
  return kOutcomeStay;
}

// The text-mode line of the C library made real on every platform: a
// carriage return right before a line feed belongs to the line end.
int getLineCharacter(std::FILE* stream) {
  int c = std::getc(stream);
  if (c != '\r') return c;
  int following = std::getc(stream);
  if (following == '\n') return '\n';
  if (following != EOF) std::ungetc(following, stream);
  return c;
}

// Up to 255 characters, up to and including the next line feed. Returns
// false when the end of the input came before any character.
bool readLine(std::FILE* stream, std::string& line) {
  line.clear();
  while (line.size() < kMaxCommandLine) {
    int c = getLineCharacter(stream);
    if (c == EOF) break;
    line += static_cast<char>(c);
    if (c == '\n') break;
  }
  bool gotAny = !line.empty();
  // What follows a NUL character is no part of the command line.
  if (std::size_t nul = line.find('\0'); nul != std::string::npos) line.resize(nul);
  return gotAny;
}

}  // namespace

std::vector<std::string_view> commandWords() {
  std::vector<std::string_view> words;
  for (const Command& command : kCommands) words.push_back(command.word);
  return words;
}

bool isKeyboard(const RunState& state) { return state.input.stream == state.keyboard; }

bool readCommandLine(RunState& state, std::string& line) {
  std::FILE* script = state.input.stream;
  if (!isKeyboard(state) && (std::feof(script) || std::ferror(script))) {
    std::fclose(script);
    state.input.stream = state.keyboard;
  }
  bool edited = isKeyboard(state) && state.lineEditor;
  // The line editor prints the prompt's text itself, after the line feed.
  if (isKeyboard(state)) std::fputs(edited ? "\n" : "\nTAVR> ", state.out);
  std::fflush(state.out);
  bool gotLine = edited ? readEditedLine(*state.lineEditor, line) : readLine(state.input.stream, line);
  if (isKeyboard(state) && !gotLine) return false;
  if (!isKeyboard(state)) std::fprintf(state.out, "\nFILE: %s\n", line.c_str());
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return true;
}

EditOutcome editCharacter(RunState& state, CharacterRecord& record) {
  EditOutcome outcome = kOutcomeStay;
  std::string statusLine;
  StatTable stats = statsOf(record);
  EditTurn turn{state, record, stats, statusLine};
  std::string line;
  while (outcome == kOutcomeStay) {
    drawCharacterScreen(state.out, record, stats, statusLine, isKeyboard(state), state.expertMode);
    if (!readCommandLine(state, line)) {
      outcome = kOutcomeEndOfInput;
      break;
    }
    std::string upper = toUpperCopy(line);
    statusLine.clear();
    outcome = dispatch(turn, upper);
  }
  storeStats(stats, record);
  return outcome;
}
