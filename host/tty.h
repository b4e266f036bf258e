// The terminal device under the drawing: its modes, the key poll with the
// Esc timeout, and the signals. host/terminal_ncurses.cpp draws through
// ncurses on top of it; nothing here knows how the screen is drawn.
//
// Keys are read straight from standard input with poll() and decoded by
// KeyDecoder. Signals only set flags and wake the poll through a pipe:
// ReadTtyKey then ends the process for SIGTERM, SIGHUP and SIGINT (by that
// signal, everything restored on the way) and hands a resize (SIGWINCH) to its
// caller. A crash signal writes the reset bytes the drawing side gave, puts
// the saved modes back and raises the signal again.
//
// Leaving and entering raw mode are separate steps, so the terminal can be
// given back for a while and taken again (a suspended program).
#ifndef QX_HOST_TTY_H
#define QX_HOST_TTY_H

#include <string>
#include <string_view>

/// Checks that standard input and output are terminals, saves the modes of
/// the terminal and makes the pipe the signals wake the poll through. False
/// with a message in `error` when it cannot.
bool OpenTty(std::string* error);

/// Raw mode: every byte as it comes, no echo, no signals or flow control
/// from keys, no CR or NL translation in either direction.
void EnterRawMode();
/// The modes as OpenTty found them.
void LeaveRawMode();

/// The bytes the crash handler writes before anything else (the drawing
/// side's reset strings: attributes off, cursor shown, normal screen).
void SetCrashReset(std::string_view bytes);

/// Installs the handlers: SIGTERM, SIGHUP and SIGINT end the process, SIGWINCH
/// is a resize, a crash restores the terminal. Then the crash handler is armed.
void InstallTtySignals();

/// Disarms the crash handler, puts the handlers and the modes back as they
/// were and closes the pipe. Safe to call when OpenTty failed or twice.
void CloseTty();

/// True once for each resize since the last call (the flag is taken).
bool TakeResize();

/// The terminal's size now; false when it cannot be asked.
bool TtySize(int* rows, int* cols);

/// The next key text (DOS form, host/key_codes.h). Waits when `wait`; else
/// gives "" when no key is ready. A resize calls `on_resize` (after which a
/// call that does not wait gives ""). A pending end signal, a hang-up or the
/// end of the input ends the process by the signal.
std::string ReadTtyKey(bool wait, void (*on_resize)());

#endif  // QX_HOST_TTY_H
