// The PC keyboard's codes for the key texts of host/key_codes.h: the scan
// code of each key that types a character (US layout), and the word the BIOS
// keeps in its keyboard buffer for a key (scan code high, character low).
#ifndef QX_HOST_PC_KEYS_H
#define QX_HOST_PC_KEYS_H

#include <cstdint>
#include <string>
#include <string_view>

/// PC scan codes of F11 and F12 (which only the enhanced keyboard has).
inline constexpr uint8_t kScanF11 = 0x85;
inline constexpr uint8_t kScanF12 = 0x86;

/// The scan code of the key that types `ch` (a control code: Ctrl and that
/// letter's key); 0 for a character no key types.
uint8_t ScanOfCharacter(uint8_t ch);

/// The key text of Alt and the key that types `ch`, as the PC gives it
/// (character 0, then a scan code); "" when the PC has no such key.
std::string AltKeyText(uint8_t ch);

/// The scan code the PC gives for the extended key `scan` (an arrow, Home,
/// End, PgUp, PgDn, Ins, Del, F1 to F12) held with the modifiers of a
/// terminal's modifier parameter (1 plus Shift 1, Alt 2, Ctrl 4: "5" is
/// Ctrl); Alt counts before Ctrl, Ctrl before Shift, as on the PC. `scan`
/// itself where the PC has no code of its own for that (Shift and an arrow).
uint8_t ModifiedScan(uint8_t scan, int modifier);

/// The key a modified scan code is of (Ctrl-Left's: Left's); any other
/// scan code as it is.
uint8_t UnmodifiedScan(uint8_t scan);

/// The BIOS keyboard buffer's word for a key text (scan code * 256 +
/// character); 0 for a text that is not one key.
uint16_t BiosKeyOf(std::string_view key);

#endif  // QX_HOST_PC_KEYS_H
