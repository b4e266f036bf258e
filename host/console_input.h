// What one read of the console gives: a key, or something the mouse did.
//
// Keys are DOS key texts (host/key_codes.h). The mouse is reported by cell:
// the screen row and column (from 1) under the pointer when a button was
// pressed or the wheel turned.
#ifndef QX_HOST_CONSOLE_INPUT_H
#define QX_HOST_CONSOLE_INPUT_H

#include <string>

/// One thing the mouse did on the screen.
struct MouseEvent {
  enum class Kind {
    kNone,
    kClick,        // the left button pressed
    kDoubleClick,  // pressed again soon on the same cell
    kWheelUp,
    kWheelDown,
  };
  Kind kind = Kind::kNone;
  int row = 0;
  int col = 0;
  bool operator==(const MouseEvent&) const = default;
};

/// A key text (one or two characters), or, when `key` is empty, a mouse
/// event; both empty: nothing came.
struct ConsoleInput {
  std::string key;
  MouseEvent mouse;
};

#endif  // QX_HOST_CONSOLE_INPUT_H
