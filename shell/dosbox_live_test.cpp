// The keys as the BIOS gives them, and the terminal text of a screen change.
#include "shell/dosbox_live.h"

#include <gtest/gtest.h>

#include "host/key_codes.h"

namespace {

// The scan code is the high byte and the character the low one, so Shift changes only the low
// byte: 1E61h for a, 1E41h for A. The extended keys here have 0 there.
TEST(BiosKeyOfKeyText, ScanCodeAndCharacterOfAUsKeyboard) {
  struct Case {
    std::string key;
    uint16_t word;
  } cases[] = {
      {"a", 0x1E61},  {"A", 0x1E41},  {"1", 0x0231},  {"!", 0x0221},  {"/", 0x352F},
      {"?", 0x353F},  {"\r", 0x1C0D}, {"\x1b", 0x011B}, {"\b", 0x0E08}, {" ", 0x3920},
      {"\x03", 0x2E03},  // Ctrl-C as a key: C's scan code
      {ExtendedKeyText(kScanUp), 0x4800},
      {ExtendedKeyText(kScanF1), 0x3B00},
      {ExtendedKeyText(kScanDel), 0x5300},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(BiosKeyOfKeyText(c.key), c.word) << c.key;
}

// The result is how many bytes the key took, so ESC X y gives 2 and leaves the y; 0 means the
// bytes are no such key, as for a lone ESC or an arrow.
TEST(TerminalOnlyKey, AltCombinationsAndF11F12) {
  struct Case {
    std::string bytes;
    size_t used;
    uint16_t key;
  } cases[] = {
      {"\x1bx", 2, 0x2D00},       {"\x1bXy", 2, 0x2D00}, {"\x1b" "1", 2, 0x7800},
      {"\x1b" "0", 2, 0x8100},       {"\x1b[23~", 5, 0x8500}, {"\x1b[24~a", 5, 0x8600},
      {"\x1b[A", 0, 0},           {"\x1bOP", 0, 0},           {"\x1b", 0, 0},        {"x", 0, 0},
  };
  for (const Case& c : cases) {
    uint16_t key = 0;
    EXPECT_EQ(TerminalOnlyKey(c.bytes, &key), c.used) << c.bytes;
    EXPECT_EQ(key, c.key) << c.bytes;
  }
}

TEST(ScreenUpdate, OnlyTheRowsThatChangedAtTheirPlace) {
  std::string before = std::string("\x03\x50", 2);
  for (int cell = 0; cell < 2000; ++cell) before += std::string(" \x07", 2);
  std::string after = before;
  // Row 3, column 2, counted from 1; the leading 2 skips the mode and column bytes.
  after[2 + (2 * 80 + 1) * 2] = 'x';
  after[2 + (2 * 80 + 1) * 2 + 1] = 0x1F;
  // The whole row is sent again: one blank, the x in bright white on blue for 1Fh, then 78 blanks,
  // 80 cells in all.
  std::string row3 = "\x1b[3;1H\x1b[0m \x1b[0;97;44mx\x1b[0m" + std::string(78, ' ');
  EXPECT_EQ(ScreenUpdate(before, after, true, true), row3);
  EXPECT_EQ(ScreenUpdate(after, after, true, true), "");
  // A terminal not yet drawn gets every row.
  std::string all = ScreenUpdate("", before, false, false);
  EXPECT_NE(all.find("\x1b[1;1H"), std::string::npos);
  EXPECT_NE(all.find("\x1b[25;1H"), std::string::npos);
}

}  // namespace
