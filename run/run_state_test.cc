/*
 * Runs closeScript twice on one state to check that the second call leaves the keyboard alone.
 */
#include "run/run_state.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace {

TEST(RunState, ClosingTheScriptHandsOverToTheKeyboardOnce) {
  std::FILE* keyboard = testing_support::streamOver("");
  RunState state{.input = {testing_support::streamOver("QUIT\n")}, .keyboard = keyboard,
                 .out = stdout, .err = stderr};
  EXPECT_FALSE(isKeyboard(state));
  closeScript(state);
  EXPECT_TRUE(isKeyboard(state));
  closeScript(state);  // the keyboard stays open
  EXPECT_EQ(state.input.stream, keyboard);
  // The keyboard stream is still the test's to close, as closeScript closes the script alone.
  EXPECT_EQ(std::fclose(keyboard), 0);
}

}  // namespace
