// What a DOS program left for the terminal: its saved text screen and its
// output, made safe to show.
#ifndef QX_SHELL_DOSBOX_SCREEN_H
#define QX_SHELL_DOSBOX_SCREEN_H

#include <cstdint>
#include <string>
#include <string_view>

/// The SGR sequence that sets a DOS text attribute's colours: foreground in
/// the low four bits (8 to 15 the bright ones), background in the next
/// three, the top bit blink. Light grey on black (7), the DOS console's
/// usual colours, is the terminal's own ("\x1b[0m").
std::string SgrOfAttribute(uint8_t attribute);

/// Cells (character and attribute bytes) as terminal text, starting from
/// light grey on black: each byte its code page 437 glyph (see below), with
/// `colour` an SGR where the attribute changes and "\x1b[0m" at the end
/// when one was set.
std::string CellsForTerminal(std::string_view cells, bool utf8, bool colour);

/// A screen the launcher saved (mode, columns, then 25 rows of character
/// and attribute bytes) as terminal text: every row from the top to the
/// last one that shows anything, each ended by "\n", without the blanks on
/// black that end it. Every byte is its code page 437 glyph (in UTF-8 when
/// `utf8`, else an ASCII stand-in; 0 is a blank), so no control code is
/// passed on; with `colour` each run of cells gets its attribute's SGR and a
/// row that set one ends with "\x1b[0m". "" for a graphics mode or a blank
/// screen.
std::string ScreenForTerminal(std::string_view dump, bool utf8, bool colour);

/// DOS text made safe and readable for the terminal: CR LF (or LF) ends a
/// line, a tab stays, every other byte shows as its code page 437 glyph (in
/// UTF-8 when `utf8`, else an ASCII stand-in), so no byte reaches the
/// terminal as a control code.
std::string DosTextForTerminal(std::string_view text, bool utf8);

#endif  // QX_SHELL_DOSBOX_SCREEN_H
