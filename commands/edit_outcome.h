// What an edit loop tells the driver to do next, and the one place where a
// swap with a slot is coded into an outcome and read back out of it.
#pragma once

#include <cstdint>
#include <optional>

/// The signed integer an edit loop ends with.
using EditOutcome = int32_t;
constexpr EditOutcome kOutcomeQuit = 0;
constexpr EditOutcome kOutcomeAbort = -10;
constexpr EditOutcome kOutcomeNext = 1;
constexpr EditOutcome kOutcomePrevious = -1;
constexpr EditOutcome kOutcomeStay = 2;  // the loop turns while it is this
constexpr EditOutcome kOutcomeEndOfInput = -20;
constexpr EditOutcome kOutcomeSwapBase = 10;  // plus the slot to swap with

/// The outcome that asks for a swap with `slot`, 0 to 3.
constexpr EditOutcome swapOutcome(int32_t slot) { return kOutcomeSwapBase + slot; }

/// The slot a swap outcome names, or none for any other outcome.
constexpr std::optional<int32_t> swapSlot(EditOutcome outcome, int32_t slots) {
  if (outcome < kOutcomeSwapBase || outcome >= kOutcomeSwapBase + slots) return std::nullopt;
  return outcome - kOutcomeSwapBase;
}
