// Small text conversions shared by the command line and the command language.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// `source` with each of the letters a to z turned into its capital; every
/// other byte stays as it is.
std::string toUpperCopy(std::string_view source);

/// The decimal value of `text`: leading white space skipped, one optional
/// sign, then digits up to the first other character, wrapping around in
/// signed 32-bit arithmetic. A text without digits is worth 0.
int32_t decimalValue(std::string_view text);

/// `text` without the blanks and tabs it begins with.
std::string_view skipBlanks(std::string_view text);

/// `text` without the blanks and tabs it begins and ends with.
std::string_view trimBlanks(std::string_view text);
