// A running DOS program live in the terminal without a display: its 80 x 25
// text screen (characters, colours, the cursor and its shape) is drawn on
// the terminal's alternate screen as it changes, and the terminal's keys go
// into its BIOS keyboard buffer, both through DOSBox's memory
// (shell/dosbox_memory.h). Keys that do not fit in the buffer wait here, so
// type-ahead is kept. A program with a keyboard handler of its own never
// sees them (DOSBox's keyboard is not touched); a graphics mode, and a
// terminal smaller than 80 x 25, get a note instead of the screen.
// Ctrl-C stays the terminal's: it stops DOSBox, as for any program.
#ifndef QX_SHELL_DOSBOX_LIVE_H
#define QX_SHELL_DOSBOX_LIVE_H

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "host/keyboard.h"
#include "shell/dosbox_memory.h"

/// The BIOS keyboard word (scan code, ASCII) of a DOS key text
/// (host/key_codes.h): US layout; 0 for none.
uint16_t BiosKeyOfKeyText(std::string_view key);

/// A key at the start of the terminal's `bytes` that has a BIOS key but no
/// DOS key text: Alt with a letter or digit (Esc and it, as one write), F11,
/// F12. The bytes it takes, with `key` set; 0 for none.
size_t TerminalOnlyKey(std::string_view bytes, uint16_t* key);

/// The terminal text that turns the screen `before` into `after` (both in
/// the launcher's form: mode, columns, 4000 bytes; `before` "" for a
/// terminal not yet drawn): each changed row drawn whole at its place.
/// `colour` and `utf8` as for ScreenForTerminal.
std::string ScreenUpdate(std::string_view before, std::string_view after, bool utf8,
                         bool colour);

class DosboxLive {
 public:
  DosboxLive(pid_t pid, std::string marker, std::string program, bool utf8, bool colour);
  /// Leaves the alternate screen and gives the terminal back as it was.
  ~DosboxLive();
  DosboxLive(const DosboxLive&) = delete;
  DosboxLive& operator=(const DosboxLive&) = delete;

  /// One pass (every few milliseconds): finds the program in DOSBox's
  /// memory until it is found, then takes keys and draws what changed.
  /// False once the relay has given up (DOSBox's memory cannot be read).
  bool Poll();

 private:
  void Start();
  void TakeKeys(int64_t now_ms);
  void Draw();
  void Out(std::string_view text) const;

  DosboxMemory memory_;
  std::string program_;
  bool utf8_, colour_;
  int64_t started_ms_;
  int64_t next_find_ms_ = 0;
  int64_t next_find_video_ms_ = 0;
  bool given_up_ = false;
  bool drawing_ = false;
  bool raw_ = false;
  struct termios saved_ {};
  KeyDecoder decoder_;
  std::deque<uint16_t> keys_;  // waiting for room in the BIOS buffer
  std::string shown_;          // the screen as drawn
  std::string cursor_;         // the cursor's sequence as drawn
};

#endif  // QX_SHELL_DOSBOX_LIVE_H
