// What a DOS program left for the terminal: its saved text screen and its
// output, made safe to show.
#ifndef QX_SHELL_DOSBOX_SCREEN_H
#define QX_SHELL_DOSBOX_SCREEN_H

#include <string>
#include <string_view>

/// The text of a screen the launcher saved (mode, columns, then characters
/// and colours): the rows of a text mode without their trailing blanks,
/// leading and trailing empty rows dropped, each row ended by "\n". "" for a graphics
/// mode or a blank screen. The bytes stay code page 437.
std::string ScreenDumpText(std::string_view dump);

/// DOS text made safe and readable for the terminal: CR LF (or LF) ends a
/// line, a tab stays, every other byte shows as its code page 437 glyph (in
/// UTF-8 when `utf8`, else an ASCII stand-in), so no byte reaches the
/// terminal as a control code.
std::string DosTextForTerminal(std::string_view text, bool utf8);

#endif  // QX_SHELL_DOSBOX_SCREEN_H
