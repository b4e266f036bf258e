// The code page 437 glyphs: every byte shows as one printable column, never
// as a control code.
#include "host/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>
#include <vector>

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

TEST(Cp437Test, ATextIsUtf8OnlyWhenEveryLineIs) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool utf8;
  } cases[] = {
      {"UTF-8 letters", {"Caf\xC3\xA9", "", "plain"}, true},
      {"UTF-8 on the last line only", {"plain", "\xE2\x94\x80"}, true},
      {"ASCII only", {"a", "b\tc"}, false},
      {"no lines", {}, false},
      {"code page 437 art valid as UTF-8 beside art that is not",
       {"\xC9\xBB", "\xC9\xCD\xCD\xBB"}, false},
      {"one byte that is not UTF-8 far below", {"\xC3\xB4", "x", "y", "\xB3"}, false},
      {"an overlong form", {"\xC3\xA9", "\xC0\xAF"}, false},
      {"a sequence cut at the line end", {"\xC3\xA9", "\xE2\x94"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinesAreUtf8(c.lines), c.utf8) << c.name;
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

TEST(Cp437Test, EveryGlyphFindsItsByte) {
  for (int ch = 1; ch < 256; ++ch) {
    uint8_t back = 0;
    ASSERT_TRUE(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(ch)), &back)) << ch;
    EXPECT_EQ(back, ch);
  }
  uint8_t untouched = 42;
  EXPECT_FALSE(UnicodeToCp437(U'\u20AC', &untouched));  // the euro sign has none
  EXPECT_EQ(untouched, 42);
}

TEST(Cp437Test, Utf8TextShownInCodePage437) {
  struct Case {
    const char* name;
    std::string text;
    bool taken;         // true: valid UTF-8 beyond ASCII
    std::string shown;  // the bytes shown, when taken
  };
  const Case cases[] = {
      {"ASCII stays as it is", "plain\ttext\a", false, ""},
      {"letters with a glyph", "Caf\xC3\xA9 \xC3\xBC ber stra\xC3\x9F \xCF\x80", true,
       "Caf\x82 \x81 ber stra\xE1 \xE3"},
      {"box lines", "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\xBC\xE2\x95\x90", true, "\xDA\xC4\xC5\xCD"},
      {"glyphs of control bytes", "\xE2\x99\xA5\xC2\xA7\xE2\x86\x92", true, "\x03\x15\x1A"},
      // The bullet and the white circle are the glyphs of the bell and the
      // tab byte: they are shown by look-alikes instead.
      {"never a bell or a tab", "\xE2\x80\xA2\xE2\x97\x8B\t", true, "\xF9o\t"},
      {"accented letters without a glyph", "\xC3\x80\xC3\xB5\xC5\xA1\xC5\x81", true, "AosL"},
      {"quotes and dashes", "\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x94 \xE2\x80\x99", true,
       "\"q\" - '"},
      {"one stand-in a character", "\xE2\x82\xAC\xE6\x97\xA5\xF0\x9F\x98\x80!", true, "?\?\?!"},
      {"marks of no width", "e\xCC\x81\xEF\xBB\xBFx\xE2\x80\x8By", true, "exy"},
      {"a C1 control is no control", "\xC2\x9B[m", true, "?[m"},
      // Code page 437 text: a byte that no UTF-8 sequence allows.
      {"code page 437 letters", "Caf\x82 \x81 ok", false, ""},
      {"code page 437 box line", "\xC4\xC4\xC4", false, ""},
      {"valid, then not", "\xC3\xA9 \x82", false, ""},
      {"overlong", "\xC0\x80", false, ""},
      {"overlong three bytes", "\xE0\x80\xAF", false, ""},
      {"a surrogate", "\xED\xA0\x80", false, ""},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, ""},
      {"cut short", "x\xE2\x94", false, ""},
      {"a lone continuation byte", "x\x80", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string shown = "before";
    EXPECT_EQ(Utf8ToCp437(c.text, &shown), c.taken);
    if (c.taken) {
      EXPECT_EQ(shown, c.shown);
    }
  }
}

}  // namespace
