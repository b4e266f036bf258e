// The terminal device under the drawing: its modes, the key poll with the
// Esc timeout, the mouse, stopping and continuing, and the signals.
// host/terminal_ncurses.cpp draws through ncurses on top of it; nothing here
// knows how the screen is drawn.
//
// Keys are read straight from standard input with poll() and decoded by
// KeyDecoder. Signals only set flags and wake the poll through a pipe:
// ReadTtyInput then ends the process for SIGTERM, SIGHUP and SIGINT (by that
// signal, everything restored on the way), hands a resize (SIGWINCH) to the
// drawing side, gives the terminal back for a stop (SIGTSTP) and takes it
// again when the process goes on (SIGCONT). A crash signal writes the reset
// bytes the drawing side gave, puts the saved modes back and raises the
// signal again.
//
// Two keys belong to the terminal rather than to the program reading it, as
// in every full-screen terminal program: Ctrl-L draws the screen again and
// Ctrl-Z stops the program's job (the terminal restored first; `fg` brings
// it back, redrawn). The terminal stays in raw mode, so that Ctrl-C is a
// key, and these two are read as keys and acted on here.
#ifndef QX_HOST_TTY_H
#define QX_HOST_TTY_H

#include <string>
#include <string_view>

#include "host/console_input.h"

/// True when standard input and output are both terminals; else false, with
/// which one is not ("standard input is not a terminal") in `error`.
bool StandardStreamsAreTerminal(std::string* error);

/// Checks that standard input and output are terminals, saves the modes of
/// the terminal and makes the pipe the signals wake the poll through. False
/// with a message in `error` when it cannot.
bool OpenTty(std::string* error);

/// Raw mode now, before the terminal is opened, for keys that come while a
/// full screen is on its way: they are neither echoed nor changed, and wait
/// to be read. The modes found are the ones the OpenTty that follows saves
/// (and CloseTty puts back). Nothing when standard input is not a terminal.
void HoldTty();
/// The modes HoldTty found put back, when no OpenTty has come since.
void ReleaseTtyHold();

/// Raw mode: every byte as it comes, no echo, no signals or flow control
/// from keys, no CR or NL translation in either direction.
void EnterRawMode();
/// The modes as OpenTty found them.
void LeaveRawMode();

/// The bytes the crash handler writes before anything else (the drawing
/// side's reset strings: attributes off, cursor shown, normal screen). The
/// mouse is turned off after them when it is on.
void SetCrashReset(std::string_view bytes);

/// What the drawing side does when the terminal changes under it.
struct TtyScreen {
  /// What the terminal shows is unknown, and its size may have changed
  /// (TtySize): draw all of it again.
  void (*redraw)();
  /// Before a stop: the terminal's normal screen back, cursor shown.
  void (*release)();
  /// After a stop, in raw mode again: the full screen back (redraw follows).
  void (*reclaim)();
};

/// Makes `screen` (static storage) the drawing side; nullptr: none, and then
/// Ctrl-L and Ctrl-Z are keys like any other.
void SetTtyScreen(const TtyScreen* screen);

/// Mouse reporting: with it on, the terminal sends button presses and the
/// wheel (as KeyDecoder reads them) instead of acting on them itself (the
/// wheel no longer scrolls its scroll-back over the screen). It is off while
/// the process is stopped and after CloseTty.
void SetMouseReporting(bool on);

/// Installs the handlers: SIGTERM, SIGHUP and SIGINT end the process, SIGWINCH
/// is a resize, SIGTSTP a stop, SIGCONT a continue, a crash restores the
/// terminal. Then the crash handler is armed.
void InstallTtySignals();

/// Disarms the crash handler, turns the mouse off, puts the handlers and the
/// modes back as they were and closes the pipe. Safe to call when OpenTty
/// failed or twice.
void CloseTty();

/// True once for each resize since the last call (the flag is taken).
bool TakeResize();

/// The terminal's size now; false when it cannot be asked.
bool TtySize(int* rows, int* cols);

/// The next key text (DOS form, host/key_codes.h) or mouse event. Waits when
/// `wait`; else gives nothing (key empty, no mouse event) when nothing is
/// ready. A resize, a redraw, a stop or a continue is handled on the way
/// (after which a call that does not wait gives nothing). A pending end
/// signal, a hang-up or the end of the input ends the process by the signal.
ConsoleInput ReadTtyInput(bool wait);

/// Like ReadTtyInput(false), but never waits: the next key that is complete
/// now, else nothing (for a caller that does its own waiting, as the live
/// DOS screen does between looks at DOSBox).
ConsoleInput TakeTtyInput();

/// For a program that is not full screen (the interpreter's PAUSE): one key
/// from standard input. On a terminal it is read in raw mode (no echo, no
/// line editing, Ctrl-C a key), taken whole when it is an escape sequence or
/// a UTF-8 character, so that none of its bytes is left for the next
/// program, and the modes are put back after it; SIGTERM, SIGHUP and SIGINT
/// while it waits end the process with the modes put back, and a stop gives
/// the normal modes back while stopped. Gives the key's first byte; from a
/// pipe or file, one byte. kKeyEndOfInput at the end of the input.
int ReadOneKey();
/// ReadOneKey, waiting at most `wait_ms` milliseconds (-1: for ever):
/// kKeyTimedOut when no key came in that time.
int ReadOneKeyWithin(int wait_ms);

#endif  // QX_HOST_TTY_H
