// Runs the real tavrin executable for the end-to-end tests.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
  std::string out;
  std::string err;
  int status;  // the exit status, or 128 + the signal that ended it
};

/// How a run differs from a plain one.
struct RunOptions {
  rlim_t fileSizeLimit = RLIM_INFINITY;  // SIGXFSZ left at its default
  int outputFd = -1;                     // standard output there instead of a file
  int errorFd = -1;                      // standard error there instead of a file
  bool unprivileged = false;             // as an ordinary user: under setpriv when root
  uid_t user = 65534;                    // which one, its group of the same number
  std::vector<std::string> environment;  // "NAME=value" added to tavrin's own
};

// Every run gets HOME and XDG_STATE_HOME in a temporary folder of the tests,
// so that nothing it keeps between runs reaches the real home; a setting in
// RunOptions::environment comes after and wins. The history folder of runs
// as the one running the tests:
std::string historyFolderOfRuns();

/// The options that load the library at `library` into tavrin (LD_PRELOAD)
/// with the settings "NAME=value" it reads.
RunOptions preloading(const std::string& library, const std::vector<std::string>& settings);

/// Starts tavrin in `cwd` with its standard streams on the three files and
/// returns its process id without waiting for it.
pid_t startTavrin(const std::string& cwd, const std::vector<std::string>& args,
                  const std::string& inputPath, const std::string& outputPath,
                  const std::string& errorPath, const RunOptions& options = {});

/// Runs tavrin in `cwd` with `input` as its standard input until it ends.
RunResult runTavrin(const std::string& cwd, const std::vector<std::string>& args,
                    const std::string& input = "", const RunOptions& options = {});
/// With a file-size limit every write past it fails.
RunResult runTavrin(const std::string& cwd, const std::vector<std::string>& args,
                    const std::string& input, rlim_t fileSizeLimit);

/// Runs `command` with /bin/sh in `cwd`, standard input empty, with the
/// folder of the tavrin under test first on PATH: a pipeline as a user
/// types it, with HOME and XDG_STATE_HOME as every run gets them.
RunResult runShell(const std::string& cwd, const std::string& command);

/// A tavrin that is still running: the test types at it and reads its
/// standard output as it comes.
class LiveTavrin {
 public:
  LiveTavrin(const std::string& cwd, const std::vector<std::string>& args,
             const RunOptions& options = {});
  ~LiveTavrin();
  LiveTavrin(const LiveTavrin&) = delete;
  LiveTavrin& operator=(const LiveTavrin&) = delete;

  /// Reads standard output until it holds `text` after what was read
  /// before; false when the output ends first.
  bool waitFor(const std::string& text);
  void type(const std::string& text);
  /// Ends the input, waits for the end of the run, and returns it.
  RunResult finish();

 private:
  pid_t pid_;
  int input_;
  int output_;
  std::string errorFile_;
  std::string seen_;
  std::size_t waitedUpTo_ = 0;
};

}  // namespace testing_support
