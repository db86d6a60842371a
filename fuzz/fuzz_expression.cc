// Random expressions of numbers, stat letters, '+', '-' and blanks, against
// a small reading of the rules of its own: a plain decimal number first,
// then a sum split at the first '+', a difference at the first '-', and a
// single letter A to R last.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "commands/assignment.h"

namespace {

constexpr char kAlphabet[] = "0123456789ABCQRS+- ";

// -?(0|[1-9][0-9]*) within the signed 32-bit range; "-0" prints as "0".
std::optional<int32_t> plainNumber(const std::string& text) {
  std::size_t digits = text.size() > 0 && text[0] == '-' ? 1 : 0;
  if (digits == text.size() || text.size() - digits > 10) return std::nullopt;
  if (text[digits] == '0' && text.size() != digits + 1) return std::nullopt;
  int64_t value = 0;
  for (std::size_t i = digits; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  if (digits == 1) {
    if (value == 0) return std::nullopt;
    value = -value;
  }
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::optional<int32_t> reference(const std::string& text, const StatTable& stats) {
  if (auto number = plainNumber(text)) return number;
  for (char op : {'+', '-'}) {
    std::size_t at = text.find(op);
    if (at == std::string::npos) continue;
    auto left = reference(text.substr(0, at), stats);
    auto right = reference(text.substr(at + 1), stats);
    if (!left || !right) return std::nullopt;
    int64_t result = op == '+' ? int64_t{*left} + *right : int64_t{*left} - *right;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(result)));
  }
  if (text.size() == 1 && text[0] >= 'A' && text[0] <= 'R') return stats.values[text[0] - 'A'];
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > 200) return 0;
  std::string text;
  for (std::size_t i = 0; i < size; ++i) text += kAlphabet[data[i] % (sizeof kAlphabet - 1)];
  StatTable stats;
  for (int i = 0; i < kStatCount; ++i) stats.values[i] = i * 1000003 - 7;
  stats.values[0] = INT32_MAX;
  stats.values[1] = INT32_MIN;
  if (evaluateExpression(text, stats) != reference(text, stats)) std::abort();
  return 0;
}
