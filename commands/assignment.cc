/*
 * Turns one assignment line into a change of the stat table. assignStat settles the left side
 * first and evaluates the right side only once it names a stat that may change. evaluateExpression
 * and combine call each other on ever shorter halves, so the recursion ends. The table is written
 * in one place, after the last check, so a line that fails leaves every stat as it was.
 */
#include "commands/assignment.h"

#include "commands/command_turn.h"
#include "records/field_table.h"
#include "text/conversions.h"

// The explanation of an invalid left side names the first and the last stat.
static_assert(kStatFields.front().letter == 'A' && kStatFields.back().letter == 'R');

namespace {

// Passes only the exact spelling that std::to_string gives, so "007", blanks around a number and
// empty text all fail.
bool isPlainNumber(std::string_view text, int32_t value) {
  return std::to_string(value) == text;
}

std::optional<int32_t> combine(std::string_view text, std::size_t at, const StatTable& stats,
                               bool add) {
  std::optional<int32_t> left = evaluateExpression(text.substr(0, at), stats);
  if (!left) return std::nullopt;
  std::optional<int32_t> right = evaluateExpression(text.substr(at + 1), stats);
  if (!right) return std::nullopt;
  // Unsigned arithmetic makes overflow wrap, where signed overflow would be undefined:
  // 2147483647+1 gives -2147483648.
  auto a = static_cast<uint32_t>(*left);
  auto b = static_cast<uint32_t>(*right);
  return static_cast<int32_t>(add ? a + b : a - b);
}

}  // namespace

std::optional<int32_t> evaluateExpression(std::string_view text, const StatTable& stats) {
  int32_t number = decimalValue(text);
  if (isPlainNumber(text, number)) return number;
  if (std::size_t plus = text.find('+'); plus != std::string_view::npos)
    return combine(text, plus, stats, true);
  // The right half is evaluated as a whole, so 9-2-3 is 9-(2-3) = 10. "-A" has no value, its left
  // half being empty.
  if (std::size_t minus = text.find('-'); minus != std::string_view::npos)
    return combine(text, minus, stats, false);
  if (text.size() == 1 && statIndex(text[0]) >= 0) return stats.values[statIndex(text[0])];
  return std::nullopt;
}

std::optional<int> assignStat(std::string_view line, StatTable& stats, std::string& statusLine,
                              const FixedStats& fixed, bool explained, bool noValueSaid) {
  if (line.empty()) return std::nullopt;
  std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    statusLine = "ERROR: incorrect assignment (no =)";
    if (explained) statusLine += "; HELP lists the commands";
    return std::nullopt;
  }
  std::string_view target = trimBlanks(line.substr(0, equals));
  if (target.empty()) {
    statusLine = "ERROR: no lvalue";
    return std::nullopt;
  }
  if (target.size() != 1 || statIndex(target[0]) < 0) {
    statusLine = "ERROR: invalid lvalue";
    if (explained) statusLine += "; the left side is one stat letter, A to R";
    return std::nullopt;
  }
  int stat = statIndex(target[0]);
  if (fixed.test(static_cast<std::size_t>(stat))) {
    statusLine = "ERROR: " + std::string(1, target[0]) +
                 " lies past the end of the file and cannot be changed";
    return std::nullopt;
  }
  // Blanks are trimmed from the target only, so "A= 5" gives no value.
  std::string_view right = line.substr(equals + 1);
  std::optional<int32_t> value = evaluateExpression(right, stats);
  if (!value) {
    if (explained || noValueSaid)
      setStatus(statusLine, "ERROR: '" + std::string(right) + "' gives no value; " + target[0] +
                                " unchanged");
    return std::nullopt;
  }
  stats.values[stat] = *value;
  return stat;
}
