// The real terminal's backend, drawing through ncurses (the only unit that
// knows it).
#ifndef QX_HOST_TERMINAL_NCURSES_H
#define QX_HOST_TERMINAL_NCURSES_H

#include "host/terminal.h"

/// The ncurses driver, for StartTerminal.
TerminalDriver* NcursesTerminal();

#endif  // QX_HOST_TERMINAL_NCURSES_H
