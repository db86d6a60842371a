#include "driver/startup.h"

#include <cstdio>
#include <cstring>

#include "driver/form_edit.h"
#include "driver/forms.h"
#include "text/shown_text.h"

namespace {

// Whether a last word of `words` is a --dry-run that `form` takes.
bool endsInDryRun(const Form& form, Words words) {
  return form.dryRunAfter > 0 && words.size() > form.dryRunAfter &&
         std::strcmp(words.back(), kDryRunOption) == 0;
}

// Whether `form` takes `words` after its option.
bool takes(const Form& form, Words words) {
  const std::size_t count = words.size() - (endsInDryRun(form, words) ? 1 : 0);
  return count >= form.fewest && count <= form.most;
}

// The form of the option `word`, when it is one.
const Form* formOfOption(const char* word) {
  for (const Form& form : programForms())
    if (form.option && std::strcmp(form.option, word) == 0) return &form;
  return nullptr;
}

// The form of a command line whose first word is no option.
const Form& editingForm() { return programForms().front(); }

// A wrong count of words after an option: that form's own usage line, and
// at a terminal where to read more.
std::optional<ExitStatus> refuseWithFormUsage(const Form& form, std::FILE* err) {
  std::fprintf(err, "%s%s\n", kUsageLead, usageLine(form).c_str());
  if (isTerminal(err)) std::fputs(kTryHelp, err);
  return ExitStatus::kFailure;
}

// The one way a command line is read once its form is known.
std::optional<ExitStatus> readForm(const Form& form, Words words, RunState& state,
                                   CommandLine& commandLine) {
  const bool dryRun = endsInDryRun(form, words);
  if (dryRun) words = words.first(words.size() - 1);
  if (!form.read({words, dryRun}, state, commandLine)) return ExitStatus::kFailure;
  return std::nullopt;
}

}  // namespace

std::optional<ExitStatus> startUp(int argc, const char* const* argv, RunState& state,
                                  CommandLine& commandLine) {
  Words arguments(argv + 1, argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);
  if (!arguments.empty()) {
    if (const Form* form = formOfOption(arguments[0])) {
      if (!takes(*form, arguments.subspan(1))) return refuseWithFormUsage(*form, state.err);
      return readForm(*form, arguments.subspan(1), state, commandLine);
    }
    // A saved game whose name begins so is given as ./--name.
    if (std::strncmp(arguments[0], "--", 2) == 0) {
      std::fprintf(state.err, "ERROR: unknown option '%s'; tavrin --help lists them\n",
                   shownText(arguments[0], state.err).c_str());
      if (std::strcmp(arguments[0], kDoubleDashDebug) == 0 && isTerminal(state.err))
        std::fputs("NOTE: the option is -debug, after the other words\n", state.err);
      return ExitStatus::kFailure;
    }
  }
  printBanner(state.out);
  const Form& editing = editingForm();
  if (!takes(editing, arguments)) return refuseEditLine(arguments, state);
  return readForm(editing, arguments, state, commandLine);
}
