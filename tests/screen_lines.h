// What the tests read from the screens a run prints: the prompt as the
// program writes it, and the status line of each screen after it.
#pragma once

#include <string>
#include <vector>

#include "commands/command_input.h"

namespace testing_support {

/// The keyboard prompt as it follows a screen, after its empty line.
inline const std::string kPrompt = "\n" + std::string(kPromptText);

/// The first line of every screen after a keyboard prompt: what each
/// command left in the status line.
inline std::vector<std::string> statusLines(const std::string& out) {
  std::vector<std::string> lines;
  for (std::size_t at = out.find(kPrompt); at != std::string::npos; at = out.find(kPrompt, at + 1)) {
    std::size_t start = at + kPrompt.size();
    std::size_t end = out.find('\n', start);
    if (end != std::string::npos) lines.push_back(out.substr(start, end - start));
  }
  return lines;
}

}  // namespace testing_support
