#include "console/strict_run.h"

#include <algorithm>
#include <cstdlib>
#include <span>

#include "run/run_state.h"
#include "text/shown_text.h"

namespace {

constexpr std::string_view kErrorLead = "ERROR: ";
constexpr std::string_view kWarningLead = "WARNING: ";
// The status lines that tell of a line that did not do what it says: its
// errors, EXPERT's refusal, and the value that does not fit its field.
constexpr std::string_view kStatusErrors[] = {kErrorLead, "Unknown argument", kWarningLead};

// What the held stream has taken since the last call; it holds nothing after.
std::string takeHeld(RunState& state) {
  StrictRun& strict = *state.strict;
  if (!strict.held) return {};
  std::fclose(strict.held);
  std::string text(strict.heldText, strict.heldSize);
  std::free(strict.heldText);
  strict.heldText = nullptr;
  strict.held = open_memstream(&strict.heldText, &strict.heldSize);
  state.err = strict.held ? strict.held : strict.err;
  return text;
}

// What was held goes out as the real standard error would have taken it:
// at a terminal, what came from outside was written raw to the held stream,
// so each line of it is shown there now, its line end kept.
void writeOut(const StrictRun& strict, std::string_view text) {
  if (!isTerminal(strict.err)) {
    std::fwrite(text.data(), 1, text.size(), strict.err);
    return;
  }
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string shown = shownText(text.substr(at, end - at), strict.err);
    std::fwrite(shown.data(), 1, shown.size(), strict.err);
    if (end < text.size()) std::fputc('\n', strict.err);
    at = end + 1;
  }
}

// Where the first line of `text` that begins with one of `leads` begins.
std::size_t firstLineLedBy(std::string_view text, std::span<const std::string_view> leads) {
  for (std::size_t at = 0; at < text.size();) {
    for (std::string_view lead : leads)
      if (text.substr(at).starts_with(lead)) return at;
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return std::string_view::npos;
}

// The message without its lead, when it has one of `leads`.
std::string_view withoutLead(std::string_view message, std::span<const std::string_view> leads) {
  for (std::string_view lead : leads)
    if (lead != kStatusErrors[1] && message.starts_with(lead)) return message.substr(lead.size());
  return message;
}

void keepError(StrictRun& strict, std::string_view message) {
  strict.error = "line " + std::to_string(strict.lineNumber) + " of '" + strict.scriptPath +
                 "': " + std::string(message);
}

// Keeps the first held line led by one of `leads` as the error; what comes
// before it goes out now, what comes after it once the error has.
bool keepHeldError(RunState& state, std::span<const std::string_view> leads) {
  StrictRun& strict = *state.strict;
  std::string text = takeHeld(state);
  std::size_t at = firstLineLedBy(text, leads);
  if (at == std::string::npos) {
    writeOut(strict, text);
    return false;
  }
  writeOut(strict, std::string_view(text).substr(0, at));
  std::size_t end = text.find('\n', at);
  std::string_view line = std::string_view(text).substr(at, end == std::string::npos ? end : end - at);
  keepError(strict, withoutLead(line, leads));
  strict.afterError = end == std::string::npos ? "" : text.substr(end + 1);
  return true;
}

}  // namespace

StrictRun::~StrictRun() {
  if (held) std::fclose(held);
  std::free(heldText);
}

std::FILE* standardError(const RunState& state) {
  return state.strict && state.strict->held ? state.strict->err : state.err;
}

bool holdStandardError(RunState& state) {
  StrictRun& strict = *state.strict;
  std::fflush(state.err);
  strict.err = state.err;
  strict.held = open_memstream(&strict.heldText, &strict.heldSize);
  if (!strict.held) return false;
  state.err = strict.held;
  return true;
}

void releaseStandardError(RunState& state) {
  StrictRun& strict = *state.strict;
  if (!strict.held) return;
  writeOut(strict, takeHeld(state));
  if (strict.held) std::fclose(strict.held);
  std::free(strict.heldText);
  strict.held = nullptr;
  strict.heldText = nullptr;
  state.err = strict.err;
}

bool lineWentWell(RunState& state, std::string_view statusLine) {
  if (!state.strict->error.empty()) return false;
  if (keepHeldError(state, std::span(kStatusErrors).first(1))) return false;
  if (firstLineLedBy(statusLine, kStatusErrors) != 0) return true;
  keepError(*state.strict, withoutLead(statusLine, kStatusErrors));
  return false;
}

void keepLineFailure(RunState& state, std::string_view otherwise) {
  constexpr std::string_view kFailureLeads[] = {kErrorLead, kWarningLead};
  if (!keepHeldError(state, kFailureLeads)) keepError(*state.strict, otherwise);
}

void tellStrictEnd(RunState& state, std::string_view ending) {
  StrictRun& strict = *state.strict;
  writeOut(strict, takeHeld(state));
  std::string message = strict.error.empty() ? std::string(ending) : strict.error;
  std::fprintf(strict.err, "%s%s\n", std::string(kErrorLead).c_str(),
               shownText(message, strict.err).c_str());
  writeOut(strict, strict.afterError);
  strict.afterError.clear();
  releaseStandardError(state);
}
