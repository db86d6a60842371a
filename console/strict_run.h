// A strict run of a script: standard error is held while each line runs,
// so that the first line to get an error can end the run with one message
// that names the line, and nothing else the line said is lost.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

struct RunState;

/// What a strict run keeps while its script runs.
struct StrictRun {
  std::string scriptPath;      // as opened
  int lineNumber = 0;          // of the line last read from the script
  std::string error;           // "line %d of '%s': %s" once a line has got one
  std::string afterError;      // what the line said after its error, told after it
  std::FILE* err = nullptr;    // the real standard error, while it is held
  std::FILE* held = nullptr;   // what stands for it meanwhile
  char* heldText = nullptr;    // what `held` has taken so far
  std::size_t heldSize = 0;

  StrictRun() = default;
  StrictRun(const StrictRun&) = delete;
  StrictRun& operator=(const StrictRun&) = delete;
  ~StrictRun();  // what is still held is dropped; releaseStandardError tells it first
};

/// Standard error as the run meets it, held or not: for what a stream that
/// is a terminal is told.
std::FILE* standardError(const RunState& state);

/// Holds what `state.err` is given from now on, until the next judgement;
/// false, the stream left as it was, when no stream can hold it (the
/// lines are then judged by their status lines alone).
bool holdStandardError(RunState& state);

/// Gives back the real standard error, after writing to it what is held.
void releaseStandardError(RunState& state);

/// Whether what the line last read got went well: nothing on standard
/// error that begins with "ERROR: ", and a status line that begins with
/// neither "ERROR: " nor "Unknown argument" nor "WARNING: " (a value that
/// does not fit its field). Otherwise keeps the error, named by its line
/// and without its "ERROR: " or "WARNING: ", in place of the line it was
/// held in. What else was held goes out now.
bool lineWentWell(RunState& state, std::string_view statusLine);

/// Keeps as the line's error the first line held that begins with "ERROR: "
/// or "WARNING: ", else `otherwise`: for a line that failed whatever it said.
void keepLineFailure(RunState& state, std::string_view otherwise);

/// Puts the error kept, or `ending` where there is none, on the real
/// standard error as an "ERROR: " line, after what else was held, and gives
/// the stream back.
void tellStrictEnd(RunState& state, std::string_view ending);
