// Stat assignments: a stat letter, '=', and an expression of decimal
// numbers and stat letters joined by '+' and '-'.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "edits/stat_table.h"

/// The value of `text`, tried in this order: a plain decimal number; a sum
/// split at the first '+'; a difference split at the first '-'; a single
/// stat letter. None when no rule applies or a half of a sum or difference
/// has no value. Sums and differences wrap around in 32 bits.
std::optional<int32_t> evaluateExpression(std::string_view text, const StatTable& stats);

/// The stats whose fields run past the end of the file, which nothing may
/// change; their letters' bits set.
using FixedStats = std::bitset<kStatCount>;

/// Carries out the upper-cased assignment `line`: sets one stat, or puts an
/// error about the left side, or about a stat of `fixed`, into
/// `statusLine`. A right side without value leaves the stat as it was,
/// silently unless `explained` (for a player at a terminal), which also
/// points a line without '=' to HELP, or `noValueSaid` (for a strict run).
/// Returns the stat that took a value, if any.
std::optional<int> assignStat(std::string_view line, StatTable& stats, std::string& statusLine,
                              const FixedStats& fixed = {}, bool explained = false,
                              bool noValueSaid = false);
