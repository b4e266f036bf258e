// The real terminal: an ncurses backend that draws the console model and
// reads keys. The only part of the project that knows about ncurses.
#ifndef QX_HOST_TERMINAL_H
#define QX_HOST_TERMINAL_H

#include <string>

/// Starts the terminal: checks that standard input and output are terminals,
/// enters full-screen mode on the alternate screen, installs the signal
/// handlers (SIGTERM, SIGHUP and SIGINT end the process with the terminal
/// restored; SIGWINCH redraws) and makes itself the console backend.
/// False with a message in `error` when it cannot.
bool StartTerminal(std::string* error);

/// Restores the terminal to its normal mode (idempotent).
void StopTerminal();

#endif  // QX_HOST_TERMINAL_H
