// Code page 437: the glyph each byte shows on the PC text screen.
//
// Every byte value is a glyph on the DOS screen, including the control
// characters (1 to 31 show faces, suits and arrows) and 127 (a house). The
// terminal shows the Unicode character of that glyph in a UTF-8 locale and a
// printable ASCII stand-in elsewhere, so no byte ever reaches the terminal as
// a control code.
#ifndef QX_HOST_CP437_H
#define QX_HOST_CP437_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

/// The Unicode character of byte `ch`'s glyph; 0 shows as a blank (U+0020).
/// Every result is a printable character one column wide.
char32_t Cp437ToUnicode(uint8_t ch);

/// A printable ASCII character (32 to 126) standing in for byte `ch` where
/// the terminal cannot show Unicode: printable ASCII as itself, accented
/// letters as their base letter, box drawing as '+', '-' and '|', the rest
/// as the nearest look-alike or '?'.
char Cp437StandIn(uint8_t ch);

/// The byte of code page 437 whose glyph is the Unicode character `code`;
/// false when no byte shows it (then `*ch` is left alone). Bytes 0 to 127
/// answer for ASCII, and the glyphs of bytes 1 to 31 and 127 are found too.
bool UnicodeToCp437(char32_t code, uint8_t* ch);

/// A text written in UTF-8, shown on the PC text screen: when `text` is
/// valid UTF-8 and holds a character beyond ASCII, `*shown` gets one byte of
/// code page 437 for each character (its glyph's byte where code page 437
/// has one, else a stand-in: the base letter of an accented Latin letter,
/// ASCII for typographic quotes and dashes, "?" for the rest; combining marks
/// and other characters of no width give none) and the result is true.
/// ASCII characters are kept as they are (tab and bell included), and no
/// character becomes a tab or bell byte. An ASCII text, or one that is not
/// valid UTF-8 (a text in code page 437), gives false, and then `*shown`
/// holds nothing of use: the text's own bytes are shown as they are.
bool Utf8ToCp437(std::string_view text, std::string* shown);

/// Whether a text of several lines (a program's documentation) is written in
/// UTF-8: every line is valid UTF-8 and at least one holds a character
/// beyond ASCII. Decided for the text as a whole, never line by line: a
/// line of code page 437 art can happen to be valid UTF-8 ("╔╗" is C9 BB),
/// while real code page 437 text almost always holds a byte sequence that
/// is not. False for an ASCII text, whose bytes show as they are anyway.
bool LinesAreUtf8(std::span<const std::string> lines);

/// One line of such a text: true when it is valid UTF-8, and *beyond_ascii
/// set (never cleared) when it holds a character beyond ASCII.
bool IsUtf8Line(std::string_view text, bool* beyond_ascii);

#endif  // QX_HOST_CP437_H
