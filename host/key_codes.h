// The keys as the DOS side knows them: every key code of both programs.
//
// A key reaches a program as a DOS key text, as the PC keyboard gives it: an
// ordinary key as its character, an extended key (the arrows, PgUp, F1 ...)
// as character 0 followed by its PC scan code. The menu acts on KeyCodes
// (host/console.h, KeyCodeOf): the character's code, or minus the scan code
// for an extended key. The command interpreter reads single bytes, and has a
// code of its own for the end of the input.
//
// A new key gets its scan code here, the decoding of the terminal's bytes
// for it in host/keyboard.cpp, and its KeyCode here for whoever acts on it.
#ifndef QX_HOST_KEY_CODES_H
#define QX_HOST_KEY_CODES_H

#include <cstdint>
#include <string>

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

/// The key text of an extended key: character 0, then the scan code.
inline std::string ExtendedKeyText(uint8_t scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}

/// The KeyCode of an extended key: minus its scan code.
constexpr int16_t ExtendedKeyCode(uint8_t scan) { return static_cast<int16_t>(-scan); }

// KeyCodes of the ordinary keys with a name: their character codes.
inline constexpr int16_t kKeyCtrlC = 3;
inline constexpr int16_t kKeyBackspace = 8;
inline constexpr int16_t kKeyTab = 9;
inline constexpr int16_t kKeyLineFeed = 10;
inline constexpr int16_t kKeyEnter = 13;
inline constexpr int16_t kKeyEsc = 27;
inline constexpr int16_t kKeyDelete = 127;

// KeyCodes of the extended keys the programs act on.
inline constexpr int16_t kKeyUp = ExtendedKeyCode(kScanUp);
inline constexpr int16_t kKeyDown = ExtendedKeyCode(kScanDown);
inline constexpr int16_t kKeyLeft = ExtendedKeyCode(kScanLeft);
inline constexpr int16_t kKeyRight = ExtendedKeyCode(kScanRight);
inline constexpr int16_t kKeyPgUp = ExtendedKeyCode(kScanPgUp);
inline constexpr int16_t kKeyPgDn = ExtendedKeyCode(kScanPgDn);
inline constexpr int16_t kKeyHome = ExtendedKeyCode(kScanHome);

/// What the interpreter's key read gives at the end of the input (no
/// keyboard left to read).
inline constexpr int kKeyEndOfInput = -1;
/// What a key read with a time limit gives when no key came in time.
inline constexpr int kKeyTimedOut = -2;

#endif  // QX_HOST_KEY_CODES_H
