// The keyboard decoder: terminal bytes in, DOS key texts out.
//
// It has no clock of its own: the caller passes the time with every byte and
// asks again when time has passed, so a lone Esc is known 50 ms after it came
// and tests can pass the time in.
#ifndef QX_HOST_KEYBOARD_H
#define QX_HOST_KEYBOARD_H

#include <cstdint>
#include <deque>
#include <string>

#include "host/key_codes.h"

/// How long an Esc waits for the rest of an escape sequence.
inline constexpr int64_t kEscWaitMs = 50;

class KeyDecoder {
 public:
  /// One byte from the terminal, received at `now_ms`.
  void Add(uint8_t byte, int64_t now_ms);
  /// Time has passed: an Esc that has waited kEscWaitMs becomes a key.
  void Timeout(int64_t now_ms);
  /// Takes the next decoded key text into `key`; false when none is ready.
  bool Next(std::string* key);
  /// Milliseconds until Timeout can decide a pending Esc, or -1 when nothing
  /// is pending.
  int64_t WaitMs(int64_t now_ms) const;

 private:
  void Decode(bool timed_out);
  std::string pending_;
  int64_t pending_since_ms_ = 0;
  std::deque<std::string> ready_;
};

#endif  // QX_HOST_KEYBOARD_H
