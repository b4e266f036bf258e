// The real terminal: the console backend (host/console.h, ConsoleBackend)
// that draws the model through ncurses (host/terminal_ncurses.cpp, the only
// file that knows ncurses) and reads keys from the terminal device
// (host/tty.h). Another backend is another ConsoleBackend with its own
// Start and Stop beside this one, on the same tty unit.
#ifndef QX_HOST_TERMINAL_H
#define QX_HOST_TERMINAL_H

#include <string>

/// Starts the terminal: checks that standard input and output are terminals,
/// enters full-screen mode on the alternate screen and raw mode, installs the
/// signal handlers (SIGTERM, SIGHUP and SIGINT end the process with the
/// terminal restored; SIGWINCH redraws), registers StopTerminal as the exit
/// hook and makes itself the console backend.
/// False with a message in `error` when it cannot.
bool StartTerminal(std::string* error);

/// Restores the terminal to its normal mode (idempotent).
void StopTerminal();

#endif  // QX_HOST_TERMINAL_H
