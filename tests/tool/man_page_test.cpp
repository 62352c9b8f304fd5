// The man page the build writes, as man(1) reads it: the sections a reader looks for beside the
// help texts, and what each holds.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "support/shell.h"

namespace {

using orvcap_test::HaveProgram;
using orvcap_test::Shell;

const std::string kPage = std::string(ORVCAP_BUILD_DIR) + "/man/orvcap.1";

// The rendered page by section: each heading (a line that starts in the first column) and the
// lines under it.
std::map<std::string, std::string> Sections(const std::string& page) {
  std::map<std::string, std::string> sections;
  std::string* section = nullptr;
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] != ' ') {
      section = &sections[line];
    } else if (section != nullptr) {
      *section += line + "\n";
    }
  }
  return sections;
}

TEST(ManPage, HasExamplesFilesEnvironmentAndSeeAlsoBesideTheHelp) {
  if (!HaveProgram("man")) GTEST_SKIP() << "man (man-db) reads the page";
  EXPECT_EQ(Shell("man --warnings -l '" + kPage + "' 2>&1 >/dev/null"), "") << "roff warnings";
  const auto sections = Sections(Shell("MANWIDTH=200 man -l '" + kPage + "' 2>/dev/null"));
  struct Expected {
    const char* section;
    std::vector<std::string> holds;
  };
  const Expected expected[] = {
      {"VERBS AND BOARD OPTIONS", {"usage: orvcap capture", "usage: orvcap help", "board options"}},
      {"EXAMPLES",
       {"orvcap setup\n", "orvcap capture -o capture.avi --seconds 3 --rate 15 --input composite",
        "orvcap capture -o - --seconds 10 --fast | ffmpeg -i - out.mp4", "gst-launch-1.0 orvcapsrc ", "orvcap camera\n",
        "orvcap --source composite=file:clip.mp4 capture"}},
      {"FILES", {"~/.config/orvcap/registry.reg", "PREFIX/lib/orvcap", "orvcap.drv", "orvcap_file_player.so"}},
      {"ENVIRONMENT",
       {"ORVCAP_REGISTRY\n", "ORVCAP_DRIVER\n", "XDG_CONFIG_HOME, HOME\n", "ORVCAP_DIALOG_FONT\n",
        "DISPLAY, WAYLAND_DISPLAY, SDL_VIDEODRIVER\n", "GST_PLUGIN_PATH\n"}},
      {"SEE ALSO", {"ffmpeg(1)", "gst-launch-1.0(1)"}},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.section);
    auto section = sections.find(e.section);
    ASSERT_NE(section, sections.end()) << "no section";
    for (const std::string& text : e.holds) EXPECT_NE(section->second.find(text), std::string::npos) << text;
  }
}

}  // namespace
