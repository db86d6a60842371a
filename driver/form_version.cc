#include "driver/form_version.h"

#include <cstdio>

ExitStatus answerVersion(RunState& state) {
  std::fprintf(state.out, "tavrin %s\n", kVersion);
  return ExitStatus::kSuccess;
}
