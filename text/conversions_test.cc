/*
 * Checks the text conversions at their edges: bytes beside the letter range, misplaced signs,
 * 32-bit wrap-around, and text that is all blanks.
 */
#include "text/conversions.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, UpperCopyTouchesOnlySmallLetters) {
  EXPECT_EQ(toUpperCopy("abc"), "ABC");
  // The backquote and the brace are the neighbours of a and z, so a range one too wide fails here.
  EXPECT_EQ(toUpperCopy("a1-z{`}\xE9 Q"), "A1-Z{`}\xE9 Q");
  EXPECT_EQ(toUpperCopy(""), "");
}

TEST(Text, DecimalValueReadsLikeAProgrammer) {
  // A sign counts only directly before a digit: "- 5" and "+-5" stop at their second character
  // with value 0.
  const std::pair<const char*, int32_t> cases[] = {
      {"42", 42},
      {"  \t\n\v\f\r-17x", -17},
      {"+5", 5},
      {"", 0},
      {"abc", 0},
      {"- 5", 0},
      {"+-5", 0},
      {"007", 7},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MIN},
      {"-2147483648", INT32_MIN},
      {"4294967297", 1},
      {"3 4", 3},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(decimalValue(text), value) << text;
}

TEST(Text, BlanksAndTabsComeOffTheEnds) {
  const struct {
    std::string_view text, skipped, trimmed;
  } cases[] = {
      {" \t a b \t ", "a b \t ", "a b"},
      {"a", "a", "a"},
      {" \t ", "", ""},
      {"", "", ""},
      {"\na\n", "\na\n", "\na\n"},  // only blanks and tabs
  };
  for (const auto& c : cases) {
    EXPECT_EQ(skipBlanks(c.text), c.skipped) << c.text;
    EXPECT_EQ(trimBlanks(c.text), c.trimmed) << c.text;
  }
}

}  // namespace
