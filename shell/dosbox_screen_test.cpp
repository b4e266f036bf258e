// The saved screen and the text filter.
#include "shell/dosbox_screen.h"

#include <gtest/gtest.h>

namespace {

// A saved 80 x 25 text screen, light grey on black, with `put` to write a
// row's text in an attribute.
struct Dump {
  std::string bytes = std::string("\x03\x50", 2) + [] {
    std::string cells;
    for (int cell = 0; cell < 2000; ++cell) cells += std::string(" \x07", 2);
    return cells;
  }();
  void put(int row, int column, std::string_view text, char attribute = 0x07) {
    for (size_t i = 0; i < text.size(); ++i) {
      size_t at = 2 + (static_cast<size_t>(row * 80 + column) + i) * 2;
      bytes[at] = text[i];
      bytes[at + 1] = attribute;
    }
  }
};

TEST(SgrOfAttribute, DosColoursInTheTerminalsOrder) {
  struct Case {
    uint8_t attribute;
    const char* sgr;
  } cases[] = {
      {0x07, "\x1b[0m"},          {0x1F, "\x1b[0;97;44m"},  {0x70, "\x1b[0;30;47m"},
      {0x4E, "\x1b[0;93;41m"},    {0x02, "\x1b[0;32;40m"},  {0xB1, "\x1b[0;34;46;5m"},
      {0x06, "\x1b[0;33;40m"},    {0x08, "\x1b[0;90;40m"},
  };
  for (const Case& c : cases) EXPECT_EQ(SgrOfAttribute(c.attribute), c.sgr) << int(c.attribute);
}

TEST(ScreenForTerminal, EveryRowToTheLastWithItsCellsAndColours) {
  Dump dump;
  dump.put(1, 0, "HELLO");
  // Tab, line feed, Esc and NUL are cells like any other: one glyph each,
  // never a control code, and the row count stays.
  dump.put(3, 0, std::string("a\tb\nc\x1b", 6) + std::string(1, '\0') + "d");
  dump.put(20, 2, "BLUE", 0x1F);
  dump.put(20, 10, "  ", 0x70);  // blanks on grey still show
  std::string utf8 = ScreenForTerminal(dump.bytes, true, true);
  std::string rows[] = {"",
                        "HELLO",
                        "",
                        "a\u25CBb\u25D9c\u2190 d",
                        "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
                        "  \x1b[0;97;44mBLUE\x1b[0m    \x1b[0;30;47m  \x1b[0m"};
  std::string expected;
  for (const std::string& row : rows) expected += row + "\n";
  EXPECT_EQ(utf8, expected);
  EXPECT_EQ(ScreenForTerminal(dump.bytes, false, false).substr(0, 16), "\nHELLO\n\naob*c< d");

  dump.bytes[0] = 0x13;  // a graphics mode has no text to show
  EXPECT_EQ(ScreenForTerminal(dump.bytes, true, true), "");
  EXPECT_EQ(ScreenForTerminal(Dump().bytes, true, true), "");
  EXPECT_EQ(ScreenForTerminal("", true, true), "");
}

TEST(DosTextForTerminal, NoControlCodeReachesTheTerminal) {
  std::string text = "a\r\nb\x1b[2J\x07\tc\n\xb3\r";
  EXPECT_EQ(DosTextForTerminal(text, true), "a\nb\u2190[2J\u2022\tc\n\u2502\u266A");
  EXPECT_EQ(DosTextForTerminal(text, false), "a\nb<[2J*\tc\n|*");
}

}  // namespace
