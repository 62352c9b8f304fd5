// The bash completion (completion/orvcap.bash) run in bash against the built tool: a line as bash
// hands it to the completion function (COMP_LINE, COMP_POINT and its own words, which it splits
// at = and : too), and each candidate as the whole word it makes on the line.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

using orvcap_test::Shell;

// Prints the words completing the line $1 offers: the function's candidates put in the place of
// bash's own last word, as bash puts them.
constexpr const char* kCompleter = R"(source "$COMPLETION"
line=$1
COMP_LINE=$line
COMP_POINT=${#line}
read -ra COMP_WORDS <<<"${line//[=:]/ & }"
[[ $line == *' ' ]] && COMP_WORDS+=("")
COMP_WORDS[0]=$TOOL
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
_orvcap
last=${line##*[[:blank:]]}
own=${last##*["$COMP_WORDBREAKS"]}
for candidate in "${COMPREPLY[@]}"; do echo "${last:0:${#last}-${#own}}$candidate"; done
)";

class Completion : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!orvcap_test::HaveProgram("bash")) GTEST_SKIP() << "bash runs the completion";
    std::filesystem::create_directories(dir_.File("clips/sub"));
    for (const char* name : {"clips/a.mp4", "clips/b.png"}) orvcap_test::WriteFile(dir_.File(name), "");
    orvcap_test::WriteFile(dir_.File("complete.sh"), kCompleter);
  }
  // What completing `line` offers, in the test's folder.
  std::set<std::string> Offered(const std::string& line) {
    std::istringstream words(Shell("cd '" + dir_.Path().string() + "' && ORVCAP_REGISTRY='" +
                                   dir_.File("registry.reg") + "' COMPLETION='" + ORVCAP_SOURCE_DIR +
                                   "/apps/orvcap/completion/orvcap.bash' TOOL='" + ORVCAP_BIN_DIR +
                                   "/orvcap' bash complete.sh '" + line + "'"));
    std::set<std::string> offered;
    for (std::string word; std::getline(words, word);) offered.insert(word);
    return offered;
  }
  orvcap_test::TempDir dir_;
};

TEST_F(Completion, OffersTheWordsOfVerbsOptionsAndTheirValues) {
  struct Case {
    std::string line;
    std::set<std::string> offered;
  };
  std::set<std::string> modes;
  for (int mode = 0; mode <= 17; ++mode) modes.insert(std::to_string(mode));
  const Case cases[] = {
      {"orvcap cap", {"capture"}},
      {"orvcap capture --fr", {"--frames", "--fresh-registry"}},
      {"orvcap help bo", {"board"}},
      {"orvcap list ", {"inputs", "standards", "modes", "controls", "options"}},
      {"orvcap list mo", {"modes"}},
      {"orvcap capture --mode ", modes},
      {"orvcap snapshot --mode 1", {"1", "10", "11", "12", "13", "14", "15", "16", "17"}},
      {"orvcap capture --standard ", {"pal", "ntsc", "auto"}},
      {"orvcap snapshot --input ", {"composite", "svideo"}},
      {"orvcap capture --input=s", {"--input=svideo"}},
      {"orvcap capture --standard=", {"--standard=pal", "--standard=ntsc", "--standard=auto"}},
      {"orvcap --source ", {"composite=", "svideo="}},
      {"orvcap --source composite=", {"composite=bars", "composite=pattern", "composite=none", "composite=file:"}},
      {"orvcap info --source svideo=p", {"svideo=pattern"}},
      {"orvcap --source composite=bars:", {"composite=bars:pal", "composite=bars:ntsc"}},
      {"orvcap --source composite=file:clips/",
       {"composite=file:clips/a.mp4", "composite=file:clips/b.png", "composite=file:clips/sub/"}},
      {"orvcap --source composite=file:clips/a", {"composite=file:clips/a.mp4"}},
      {"orvcap --source=svideo=file:clips/b", {"--source=svideo=file:clips/b.png"}},
      {"orvcap --trace=clips/a", {"--trace=clips/a.mp4"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Offered(c.line), c.offered) << c.line;
}

}  // namespace
