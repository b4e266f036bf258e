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

/// How long an Esc waits for the rest of an escape sequence.
inline constexpr int64_t kEscWaitMs = 50;

// PC scan codes of the extended keys.
inline constexpr uint8_t kScanF1 = 59;  // F1 to F10 are 59 to 68
inline constexpr uint8_t kScanHome = 71;
inline constexpr uint8_t kScanUp = 72;
inline constexpr uint8_t kScanPgUp = 73;
inline constexpr uint8_t kScanLeft = 75;
inline constexpr uint8_t kScanRight = 77;
inline constexpr uint8_t kScanEnd = 79;
inline constexpr uint8_t kScanDown = 80;
inline constexpr uint8_t kScanPgDn = 81;
inline constexpr uint8_t kScanIns = 82;
inline constexpr uint8_t kScanDel = 83;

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
