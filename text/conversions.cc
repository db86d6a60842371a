/*
 * Plain ASCII conversions that ignore the locale; the two blank-strippers return views into the
 * caller's text, so that text must outlive the result.
 */
#include "text/conversions.h"

std::string toUpperCopy(std::string_view source) {
  std::string copy(source);
  for (char& c : copy)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return copy;
}

int32_t decimalValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Unsigned, because signed overflow would be undefined: 4294967297 wraps to 1, and 2147483648
  // becomes INT32_MIN in the final cast.
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10u + static_cast<uint32_t>(text[i] - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

namespace {

constexpr std::string_view kBlanks = " \t";

}  // namespace

std::string_view skipBlanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(kBlanks);
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view trimBlanks(std::string_view text) {
  text = skipBlanks(text);
  // On an empty view the search gives npos, and npos + 1 wraps to 0.
  return text.substr(0, text.find_last_not_of(kBlanks) + 1);
}
