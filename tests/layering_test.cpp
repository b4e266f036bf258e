// The layers, checked on the sources: the host layer (host/) knows nothing
// of the menu, and the command interpreter (shell/) knows the host layer but
// not the menu's start-up, screen or launcher. A folder's own tests may
// reach further (they set up the menu's state); its sources may not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The project headers a source includes: the quoted names of its #include
// lines ("core/menu_state.h").
std::vector<std::string> QuotedIncludes(const std::string& text) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') continue;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) continue;
    size_t open = line.find('"', at);
    size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close != std::string::npos) found.push_back(line.substr(open + 1, close - open - 1));
  }
  return found;
}

bool IsTestSource(const fs::path& file) {
  std::string name = file.filename().string();
  return name.ends_with("_test.cpp") || name.ends_with("_test.h");
}

// "host/terminal.cpp includes core/menu_state.h" for every include of a
// source of `folder` that starts with one of `forbidden`.
std::vector<std::string> Violations(const std::string& folder,
                                    const std::vector<std::string>& forbidden) {
  std::vector<std::string> violations;
  for (const auto& entry : fs::directory_iterator(fs::path(QX_SOURCE_DIR) / folder)) {
    const fs::path& file = entry.path();
    if (file.extension() != ".cpp" && file.extension() != ".h") continue;
    if (IsTestSource(file)) continue;
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    for (const std::string& include : QuotedIncludes(text.str()))
      for (const std::string& prefix : forbidden)
        if (include.starts_with(prefix))
          violations.push_back(folder + "/" + file.filename().string() + " includes " + include);
  }
  return violations;
}

TEST(Layering, IncludesAreFoundAsTheCompilerSeesThem) {
  EXPECT_EQ(QuotedIncludes("#include \"core/menu_state.h\"\n"
                           "  #  include \"screen/menu_screen.h\"  // drawn\n"
                           "#include <curses.h>\n"
                           "// #include is only a comment\n"
                           "#define X \"core/x.h\"\n"),
            (std::vector<std::string>{"core/menu_state.h", "screen/menu_screen.h"}));
}

TEST(Layering, HostIncludesNoMenuHeader) {
  EXPECT_EQ(Violations("host", {"core/", "catalogue/", "docs/", "screen/", "launch/", "shell/"}),
            std::vector<std::string>{});
}

TEST(Layering, ShellIncludesNoMenuHeader) {
  EXPECT_EQ(Violations("shell", {"core/", "catalogue/", "docs/", "screen/", "launch/"}),
            std::vector<std::string>{});
}

}  // namespace
