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

/// The Unicode character of byte `ch`'s glyph; 0 shows as a blank (U+0020).
/// Every result is a printable character one column wide.
char32_t Cp437ToUnicode(uint8_t ch);

/// A printable ASCII character (32 to 126) standing in for byte `ch` where
/// the terminal cannot show Unicode: printable ASCII as itself, accented
/// letters as their base letter, box drawing as '+', '-' and '|', the rest
/// as the nearest look-alike or '?'.
char Cp437StandIn(uint8_t ch);

#endif  // QX_HOST_CP437_H
