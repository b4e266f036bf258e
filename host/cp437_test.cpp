// The code page 437 glyphs: every byte shows as one printable column, never
// as a control code.
#include "host/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>

namespace {

TEST(Cp437Test, KnownGlyphs) {
  struct {
    uint8_t ch;
    char32_t glyph;
    char stand_in;
  } cases[] = {
      {0, U' ', ' '},         {1, U'\u263A', 'o'},    {7, U'\u2022', '*'},
      {13, U'\u266A', '*'},   {27, U'\u2190', '<'},   {'A', U'A', 'A'},
      {127, U'\u2302', '^'},  {128, U'\u00C7', 'C'},  {0xB3, U'\u2502', '|'},
      {0xC4, U'\u2500', '-'}, {0xDB, U'\u2588', '#'}, {0xE1, U'\u00DF', 'B'},
      {0xFE, U'\u25A0', '#'}, {0xFF, U'\u00A0', ' '},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp437ToUnicode(c.ch), c.glyph) << int(c.ch);
    EXPECT_EQ(Cp437StandIn(c.ch), c.stand_in) << int(c.ch);
  }
}

TEST(Cp437Test, EveryByteIsOnePrintableColumn) {
  std::string old_locale = std::setlocale(LC_CTYPE, nullptr);
  bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  for (int ch = 0; ch < 256; ++ch) {
    auto byte = static_cast<uint8_t>(ch);
    char stand_in = Cp437StandIn(byte);
    EXPECT_TRUE(stand_in >= 32 && stand_in <= 126) << ch;
    if (ch >= 32 && ch <= 126) {
      EXPECT_EQ(stand_in, ch);
    }
    char32_t glyph = Cp437ToUnicode(byte);
    EXPECT_FALSE(glyph < 32 || (glyph >= 127 && glyph < 160)) << "control code for " << ch;
    if (utf8) {
      EXPECT_EQ(wcwidth(static_cast<wchar_t>(glyph)), 1) << ch;
    }
  }
  std::setlocale(LC_CTYPE, old_locale.c_str());
}

}  // namespace
