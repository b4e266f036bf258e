// The keyboard decoder: terminal bytes in, DOS key texts and mouse events
// out.
//
// It has no clock of its own: the caller passes the time with every byte and
// asks again when time has passed, so a lone Esc is known 50 ms after it came,
// a second click soon after the first is a double click, and tests can pass
// the time in.
#ifndef QX_HOST_KEYBOARD_H
#define QX_HOST_KEYBOARD_H

#include <cstdint>
#include <deque>
#include <string>

#include "host/console_input.h"
#include "host/key_codes.h"

/// How long an Esc waits for the rest of an escape sequence.
inline constexpr int64_t kEscWaitMs = 50;
/// A second press of the left button on the same cell within this time of
/// the first is a double click.
inline constexpr int64_t kDoubleClickMs = 400;

class KeyDecoder {
 public:
  /// One byte from the terminal, received at `now_ms`.
  void Add(uint8_t byte, int64_t now_ms);
  /// Time has passed: an Esc that has waited kEscWaitMs becomes a key.
  void Timeout(int64_t now_ms);
  /// Takes the next decoded key or mouse event into `input`; false when
  /// none is ready.
  bool Next(ConsoleInput* input);
  /// Milliseconds until Timeout can decide a pending Esc, or -1 when nothing
  /// is pending.
  int64_t WaitMs(int64_t now_ms) const;

 private:
  void Decode(bool timed_out);
  void Key(std::string key);
  void Mouse(int button, int col, int row, bool press, int64_t at_ms);
  std::string pending_;
  int64_t pending_since_ms_ = 0;
  std::deque<ConsoleInput> ready_;
  // The last single click, for telling a double click (at_ms < 0: none).
  struct {
    int64_t at_ms = -1;
    int row = 0;
    int col = 0;
  } last_click_;
};

#endif  // QX_HOST_KEYBOARD_H
