// Cases of end-to-end runs kept in a data file: each names the arguments,
// the standard input and what the run must print and end with. The format
// is described at the top of each such file (tests/cases/).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct RunCase {
  int line = 0;                    // where the case begins in its file
  std::vector<std::string> args;   // "args:", split at blanks
  std::string input;               // "input:"
  bool banner = true;              // "banner: no" for a run that prints none
  std::optional<std::string> out;  // "out:", what follows the banner
  std::optional<std::vector<std::string>> statusLines;  // "status:" lines, in order
  std::string err;                 // "err:"
  int exitStatus = 0;              // "exit:"
  std::optional<std::vector<std::string>> files;  // "files:", split at blanks
};

/// The cases of the file at `path`; empty with `error` set when a line is
/// not of the format.
std::vector<RunCase> readRunCases(const std::string& path, std::string& error);

}  // namespace testing_support
