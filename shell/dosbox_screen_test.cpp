// The saved screen and the text filter.
#include "shell/dosbox_screen.h"

#include <gtest/gtest.h>

namespace {

TEST(ScreenDumpText, TextRowsWithoutTrailingBlanks) {
  std::string dump = std::string("\x03\x50", 2);
  for (int cell = 0; cell < 2000; ++cell) dump += std::string(" \x07", 2);
  auto put = [&](int row, int column, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) dump[2 + (row * 80 + column + i) * 2] = text[i];
  };
  put(1, 0, "HELLO");
  put(3, 78, "\x1b\x00");
  EXPECT_EQ(ScreenDumpText(dump), "HELLO\n\n" + std::string(78, ' ') + "\x1b\n");
  dump[0] = 0x13;  // a graphics mode has no text to show
  EXPECT_EQ(ScreenDumpText(dump), "");
  EXPECT_EQ(ScreenDumpText(""), "");
}

TEST(DosTextForTerminal, NoControlCodeReachesTheTerminal) {
  std::string text = "a\r\nb\x1b[2J\x07\tc\n\xb3\r";
  EXPECT_EQ(DosTextForTerminal(text, true), "a\nb\u2190[2J\u2022\tc\n\u2502\u266A");
  EXPECT_EQ(DosTextForTerminal(text, false), "a\nb<[2J*\tc\n|*");
}

}  // namespace
