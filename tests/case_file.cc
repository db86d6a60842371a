/*
 * Reads a file of test cases line by line into RunCase values. readRunCases splits each line into
 * key and value and hands them to setField, which fills the case under way. Blank lines part the
 * cases, and the first line that is not a field ends the reading with an error and no cases.
 */
#include "tests/case_file.h"

#include <cstdlib>
#include <fstream>

namespace testing_support {
namespace {

// The text of a value: \n, \t, \\ and \xHH stand for their bytes.
std::string unescaped(const std::string& value) {
  std::string text;
  for (std::size_t at = 0; at < value.size(); ++at) {
    if (value[at] != '\\' || at + 1 == value.size()) {
      // A backslash at the very end has nothing to escape and stays as it is.
      text += value[at];
    } else if (value[at + 1] == 'x' && at + 3 < value.size()) {
      text += static_cast<char>(std::strtol(value.substr(at + 2, 2).c_str(), nullptr, 16));
      at += 3;
    } else {
      char next = value[++at];
      text += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    }
  }
  return text;
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> split;
  for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    // Blanks in a row, or at either end, yield no empty words.
    if (end > at) split.push_back(text.substr(at, end - at));
  }
  return split;
}

// Sets the field of `key`; false for a key the format does not have.
bool setField(RunCase& runCase, const std::string& key, const std::string& value) {
  if (key == "args") runCase.args = words(value);
  else if (key == "input") runCase.input = unescaped(value);
  else if (key == "banner" && (value == "yes" || value == "no")) runCase.banner = value == "yes";
  else if (key == "out") runCase.out = unescaped(value);
  else if (key == "err") runCase.err = unescaped(value);
  else if (key == "exit") runCase.exitStatus = std::atoi(value.c_str());
  else if (key == "files") runCase.files = words(value);
  else if (key == "status") {
    // The list comes into being with its first line, so a case without any stays distinct from one
    // that expects certain lines.
    if (!runCase.statusLines) runCase.statusLines.emplace();
    runCase.statusLines->push_back(unescaped(value));
  } else return false;
  return true;
}

}  // namespace

std::vector<RunCase> readRunCases(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) error = "cannot open " + path;
  std::vector<RunCase> cases;
  bool open = false;
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    if (text.empty()) open = false;  // a blank line ends a case
    if (text.empty() || text[0] == '#') continue;
    std::size_t colon = text.find(": ");
    std::string key = text.substr(0, colon == std::string::npos ? text.find(':') : colon);
    std::string value = colon == std::string::npos ? "" : text.substr(colon + 2);
    if (!open) {
      cases.emplace_back();
      cases.back().line = line;
    }
    open = true;
    // Without a colon the key is the whole line, and its size plus one exceeds the line's.
    // "files:" passes with an empty value: 5 + 1 is not above 6.
    if (key.size() + 1 > text.size() || !setField(cases.back(), key, value)) {
      error = path + ":" + std::to_string(line) + ": not a field: " + text;
      return {};
    }
  }
  return cases;
}

}  // namespace testing_support
