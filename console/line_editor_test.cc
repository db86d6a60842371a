#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/test_support.h"

namespace {

constexpr std::string_view kOnOff[] = {"ON", "OFF"};
const CompletedWord kWords[] = {
    {"QUIT", {}}, {"ABORT", {}}, {"NEXT", {}}, {"PREV", {}}, {"SWAP", {}},
    {"EXPERT", kOnOff}, {"BIT", {}}, {"HELP", {}},
};

TEST(LineEditor, TabCompletesWordsAndTheirArguments) {
  const std::pair<const char*, const char*> cases[] = {
      {"EXP", "ERT "},  {"exp", "ert "}, {"Q", "UIT "},   {"qu", "it "},   {"", ""},
      {"P", "REV "},    {"H", "ELP "},   {"B", "IT "},    {"X", ""},       {"QUITS", ""},
      {"EXPERT O", ""}, {"EXPERT ON", " "}, {"expert of", "f "}, {"EXPERT  O", ""},
      {"SWAP 1", ""},   {"A=B", ""},     {"QUIT", " "},
  };
  for (const auto& [typed, added] : cases) EXPECT_EQ(completionOf(typed, kWords), added) << typed;
}

TEST(LineEditor, TabKeepsOneCaseAndMixedCaseGetsCapitals) {
  const std::pair<const char*, const char*> cases[] = {
      {"ex", "pert "}, {"EX", "PERT "}, {"Ex", "PERT "}, {"eX", "PERT "},
      {"expert o", ""}, {"expert of", "f "}, {"EXPERT Of", "F "}, {"Expert of", "f "},
  };
  for (const auto& [typed, added] : cases) EXPECT_EQ(completionOf(typed, kWords), added) << typed;
}

TEST(LineEditor, TabInsideALineCompletesOnlyToTheWordsEnd) {
  const struct {
    const char* line;
    std::size_t cursor;
    std::size_t skipped;
    const char* inserted;
  } cases[] = {
      {"QUIT", 2, 2, ""},          // no "QUIT IT": the rest of the word is already there
      {"quit", 2, 2, ""},
      {"QUIT", 4, 0, " "},         // at the end as before
      {"EXPX", 3, 0, "ERT"},       // the word goes on with other text: no blank
      {"EXPERT", 1, 5, ""},
      {"ExP", 1, 2, "ERT"},        // the typed rest counts in either case
      {"EXP ON", 3, 0, "ERT"},     // before a blank: no second blank
      {"expert o OFF", 8, 0, ""},  // ON and OFF share only the O
      {"EXPERT OF X", 9, 0, "F"},
      {"EXPERT OFF", 9, 1, ""},
      {"EXPERT OFF", 8, 0, ""},    // "O" before the cursor could still be ON
      {"QU", 2, 0, "IT "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " at " + std::to_string(c.cursor));
    Completion completion = completeAt(c.line, c.cursor, kWords);
    EXPECT_EQ(completion.skipped, c.skipped);
    EXPECT_EQ(completion.inserted, c.inserted);
  }
}

TEST(LineEditor, TabCompletesTheFileNameOfExportAndImportLiterally) {
  testing_support::TempDir dir;
  mkdir(dir.file("sub").c_str(), 0755);
  for (const char* name : {"alpha.json", "apple.json", "a b.json", "Zeta", "sub/x1", "sub/x2"})
    testing_support::writeFileText(dir.file(name), "{}");
  const CompletedWord words[] = {{"EXPORT", {}, true}, {"IMPORT", {}, true}, {"EXPERT", kOnOff}};
  const std::string at = dir.path() + "/";
  const std::pair<std::string, std::string> cases[] = {
      {"EXPORT " + at + "al", "pha.json "},
      {"EXPORT " + at + "ap", "ple.json "},
      {"EXPORT " + at + "a", ""},             // three names share only the "a"
      {"EXPORT " + at + "a ", "b.json "},     // the blank is part of the name, unescaped
      {"import " + at + "s", "ub/"},          // a folder gets its '/' and no blank
      {"IMPORT  \t " + at + "su", "b/"},      // the blanks before the name are none of it
      {"EXPORT " + at + "sub/", "x"},
      {"EXPORT " + at + "sub/x2", " "},
      {"EXPORT " + at + "z", ""},             // names keep their case
      {"EXPORT " + at + "Z", "eta "},
      {"EXPERT " + at + "a", ""},             // EXPERT takes no file name
      {"EXPORTS " + at + "a", ""},
  };
  for (const auto& [typed, added] : cases) EXPECT_EQ(completionOf(typed, words), added) << typed;
  // A name without a folder is looked for in the working folder.
  EXPECT_EQ(completionsOf("EXPORT ", words).typed, "");
}

TEST(LineEditor, ASecondTabListsAsTheLineEditorItselfDoes) {
  // What the line editor's own listing printed for these names at a
  // terminal 30 columns wide, trailing blanks and all.
  EXPECT_EQ(completionListing({{"avocado.txt"}, {"apricot"}, {"amber", true}, {"a"}}, 30),
            "\na            apricot     \namber/       avocado.txt \n");
  EXPECT_EQ(completionListing({{"b"}, {"Apple"}, {"a"}}, 80), "\na      Apple  b     \n");
  EXPECT_EQ(completionListing({{"QUIT"}, {"ABORT"}}, 5), "\nABORT \nQUIT  \n");
  // A planted file name is shown, not obeyed.
  EXPECT_EQ(completionListing({{"a\x1b]2;X\x07"}, {"ab"}}, 80), "\na^[]2;X^G  ab        \n");
  // The words the second Tab lists are those the first would complete.
  std::vector<std::string> listed;
  for (const Candidate& candidate : completionsOf("ex", kWords).candidates)
    listed.push_back(candidate.text);
  EXPECT_EQ(listed, std::vector<std::string>{"expert"});
  EXPECT_EQ(completionsOf("EXPERT ", kWords).candidates.size(), 2u);
  EXPECT_EQ(completionsOf("EXPERT ", kWords).typed, "");
}

TEST(LineEditor, TypedLinesLiveInTheStateFolder) {
  EXPECT_EQ(typedLinesPath("/state"), "/state/tavrin/history");
  EXPECT_EQ(typedLinesPath(""), "");
}

}  // namespace
