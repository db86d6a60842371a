/*
 * Runs the real tavrin, or a shell command, in a child process and hands back its output, error
 * text and exit status. What the child needs is worked out before the fork: the program's path and
 * the settings that keep its state in a folder of the tests. The child then sets up its
 * descriptors and environment and becomes the program, or leaves with 127 if it cannot. Runs with
 * a fixed input go through files and are waited for; a live run goes through pipes, so that a test
 * can wait for text before it types.
 */
#include "tests/tavrin_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <iterator>

#include "tests/test_support.h"

namespace testing_support {
namespace {

// Gives a death by signal the number a shell would: SIGKILL, which is 9, becomes 137.
int exitStatusOf(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Changing user takes root, so when the tests run as anyone else the option has no effect and the
// run keeps their user.
bool asOrdinaryUser(const RunOptions& options) { return options.unprivileged && geteuid() == 0; }

// The program to start: for an ordinary user started by root, a copy in a
// folder open to all, since the build tree may lie where that user cannot
// go. Made before the fork, so that the folder goes when the tests end.
std::string programFor(const RunOptions& options) {
  if (!asOrdinaryUser(options)) return TAVRIN_EXECUTABLE;
  // Static, so one copy serves all the runs of this test process.
  static TempDir reachable;
  std::string copy = reachable.file("tavrin");
  if (!std::filesystem::exists(copy)) {
    chmod(reachable.path().c_str(), 0755);
    std::error_code failed;  // a missing copy shows as a run that could not start
    std::filesystem::copy_file(TAVRIN_EXECUTABLE, copy, failed);
  }
  return copy;
}

// Where a run keeps what outlives it (the history of saves, the line
// editor's history) unless the test names its own place: a folder of the
// tests that goes when they end, never the home of whoever runs them. An
// ordinary user started by root gets a folder of its own in it, open to
// all. Made before the fork, like the program's copy.
std::string homeOfRuns(bool ordinary, uid_t user = 0) {
  static TempDir homes;
  // The sticky bit in 01777 lets any user make a folder here but not remove another's. The static
  // makes the chmod happen once, after the folder exists.
  static bool openToAll = chmod(homes.path().c_str(), 01777) == 0;
  (void)openToAll;
  // User 1000 gets "ordinary-1000", apart from "own", whose files root may have made and that user
  // could not write.
  return homes.file(ordinary ? "ordinary-" + std::to_string(user) : "own");
}

// XDG_STATE_HOME is set as well as HOME, since a value inherited from whoever runs the tests would
// otherwise lead the run to their state folder.
std::vector<std::string> stateSettingsFor(const RunOptions& options) {
  std::string home = homeOfRuns(asOrdinaryUser(options), options.user);
  return {"HOME=" + home, "XDG_STATE_HOME=" + home + "/state"};
}

// Runs in the child and does not return. putenv keeps pointers into the strings it is given, so
// the settings must stay alive and unmoved until the exec.
[[noreturn]] void execTavrin(const std::string& cwd, const std::string& program,
                             const std::vector<std::string>& args,
                             std::vector<std::string>& stateSettings,
                             const RunOptions& options = {}) {
  for (std::string& setting : stateSettings) putenv(setting.data());
  // Put in after the state settings, so a test that names its own HOME or state folder wins.
  for (const std::string& setting : options.environment) putenv(const_cast<char*>(setting.c_str()));
  std::string user = std::to_string(options.user);
  std::vector<std::string> asUser = {"setpriv", "--reuid=" + user, "--regid=" + user,
                                     "--clear-groups"};
  std::vector<char*> argv;
  // setpriv goes in front, drops to the user and its group, then starts the rest of the line as
  // its command.
  if (asOrdinaryUser(options))
    for (std::string& word : asUser) argv.push_back(word.data());
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  if (chdir(cwd.c_str()) == 0) execvp(argv[0], argv.data());
  // _exit and not exit: the child holds copies of the static TempDirs, and running their
  // destructors would delete folders the tests still use.
  _exit(127);
}

}  // namespace

// The history of runs under the tests' own user; those started as an ordinary user keep theirs in
// a different folder.
std::string historyFolderOfRuns() { return homeOfRuns(false) + "/state/tavrin/backups"; }

// AddressSanitizer refuses to start when another library is loaded ahead of it, as a preloaded one
// is, so that check is turned off. Options already set are kept in front: "a=1" becomes
// "a=1:verify_asan_link_order=0".
RunOptions preloading(const std::string& library, const std::vector<std::string>& settings) {
  RunOptions preloaded;
  const char* asan = std::getenv("ASAN_OPTIONS");
  preloaded.environment = {"LD_PRELOAD=" + library,
                           "ASAN_OPTIONS=" + std::string(asan ? asan : "") +
                               ":verify_asan_link_order=0"};
  preloaded.environment.insert(preloaded.environment.end(), settings.begin(), settings.end());
  return preloaded;
}

// Returns at once with the child's pid; the caller has to wait for it.
pid_t startTavrin(const std::string& cwd, const std::vector<std::string>& args,
                  const std::string& inputPath, const std::string& outputPath,
                  const std::string& errorPath, const RunOptions& options) {
  std::string program = programFor(options);
  std::vector<std::string> stateSettings = stateSettingsFor(options);
  pid_t child = fork();
  if (child != 0) return child;
  int in = open(inputPath.c_str(), O_RDONLY);
  // A descriptor given in the options takes the place of the file, and the path is then not
  // opened.
  int out = options.outputFd >= 0 ? options.outputFd
                                  : open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = options.errorFd >= 0 ? options.errorFd
                                 : open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
    _exit(127);
  // What a shell gives it: the program must cope with the defaults itself.
  for (int sig : {SIGXFSZ, SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(sig, SIG_DFL);
  // The signal mask survives an exec, so one blocked in the test process would stay blocked in the
  // program.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Set after the fork, so the limit binds the child and not the tests.
  struct rlimit limit = {options.fileSizeLimit, options.fileSizeLimit};
  setrlimit(RLIMIT_FSIZE, &limit);
  execTavrin(cwd, program, args, stateSettings, options);
}

// Output goes to files, so a long one cannot fill a pipe and stall the child while this waits.
// They lie outside cwd and do not show in its listing.
RunResult runTavrin(const std::string& cwd, const std::vector<std::string>& args,
                    const std::string& input, const RunOptions& options) {
  TempDir io;
  writeFileText(io.file("in"), input);
  pid_t child = startTavrin(cwd, args, io.file("in"), io.file("out"), io.file("err"), options);
  int status = 0;
  waitpid(child, &status, 0);
  return {readFileText(io.file("out")), readFileText(io.file("err")), exitStatusOf(status)};
}

RunResult runTavrin(const std::string& cwd, const std::vector<std::string>& args,
                    const std::string& input, rlim_t fileSizeLimit) {
  RunOptions options;
  options.fileSizeLimit = fileSizeLimit;
  return runTavrin(cwd, args, input, options);
}

RunResult runShell(const std::string& cwd, const std::string& command) {
  TempDir io;
  std::string folder = std::filesystem::path(TAVRIN_EXECUTABLE).parent_path().string();
  const char* path = getenv("PATH");
  // The build's folder comes first, so that plain "tavrin" in a command finds the program under
  // test and not an installed one.
  std::string searched = folder + ":" + (path ? path : "/usr/bin:/bin");
  // Every program the shell starts sees the tests' own HOME and state folder.
  std::vector<std::string> stateSettings = stateSettingsFor({});
  pid_t child = fork();
  if (child == 0) {
    for (std::string& setting : stateSettings) putenv(setting.data());
    int in = open("/dev/null", O_RDONLY);
    int out = open(io.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(io.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
      _exit(127);
    setenv("PATH", searched.c_str(), 1);
    if (chdir(cwd.c_str()) == 0) execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return {readFileText(io.file("out")), readFileText(io.file("err")), exitStatusOf(status)};
}

LiveTavrin::LiveTavrin(const std::string& cwd, const std::vector<std::string>& args,
                       const RunOptions& options) {
  char pattern[] = "/tmp/tavrin-live-err-XXXXXX";
  int err = mkstemp(pattern);
  // Taken after mkstemp, which writes the real name over the X's.
  errorFile_ = pattern;
  std::string program = programFor(options);
  std::vector<std::string> stateSettings = stateSettingsFor(options);
  int toChild[2], fromChild[2];
  if (pipe(toChild) != 0 || pipe(fromChild) != 0) std::abort();
  pid_ = fork();
  if (pid_ == 0) {
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    dup2(err, 2);
    // The child must drop its copy of the input pipe's writing end, or it would not see the end of
    // its input when finish() closes the test's end.
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1], err}) close(fd);
    execTavrin(cwd, program, args, stateSettings, options);
  }
  close(toChild[0]);
  // While the test held this end open, read() in waitFor would not report the end of the output.
  close(fromChild[1]);
  close(err);
  input_ = toChild[1];
  output_ = fromChild[0];
}

// Also ends a run that a failed test left going. After finish() the input and pid are -1, so just
// the output and the error file are left to clear up.
LiveTavrin::~LiveTavrin() {
  if (input_ >= 0) close(input_);
  if (output_ >= 0) close(output_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  unlink(errorFile_.c_str());
}

// Blocks until the text comes, or returns false once the output ends. Each search starts after the
// last match, so waiting twice for the same prompt needs it printed twice. What was read but not
// matched is searched again, which finds text split between two reads.
bool LiveTavrin::waitFor(const std::string& text) {
  for (;;) {
    std::size_t at = seen_.find(text, waitedUpTo_);
    if (at != std::string::npos) {
      waitedUpTo_ = at + text.size();
      return true;
    }
    char buffer[4096];
    ssize_t got = read(output_, buffer, sizeof buffer);
    if (got <= 0) return false;
    seen_.append(buffer, static_cast<std::size_t>(got));
  }
}

void LiveTavrin::type(const std::string& text) {
  if (write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
}

// Closing the input tells the program that no more is coming. Waiting for text it does not print
// then reads the output to its end, before waitpid, since a child blocked on a full pipe would not
// exit.
RunResult LiveTavrin::finish() {
  close(input_);
  input_ = -1;
  while (waitFor("\x01\x02 never printed")) {
  }
  int status = 0;
  waitpid(pid_, &status, 0);
  // Already reaped, so the destructor must not signal a pid that may by now belong to another
  // process.
  pid_ = -1;
  return {seen_, readFileText(errorFile_), exitStatusOf(status)};
}

}  // namespace testing_support
