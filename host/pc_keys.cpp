#include "host/pc_keys.h"

#include <cctype>

#include "host/key_codes.h"

namespace {

// The scan codes of the character keys, by their unshifted and shifted
// characters, row by row of the US keyboard.
struct KeyRow {
  uint8_t first_scan;
  const char* plain;
  const char* shifted;
};
constexpr KeyRow kRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

constexpr uint8_t kScanEsc = 0x01;
constexpr uint8_t kScanBackspace = 0x0E;
constexpr uint8_t kScanTab = 0x0F;
constexpr uint8_t kScanEnter = 0x1C;
constexpr uint8_t kScanSpace = 0x39;
// Alt and a digit, "-" or "=" have scan codes of their own, from Alt-1.
constexpr uint8_t kScanAlt1 = 0x78;

uint8_t ScanInRows(uint8_t ch) {
  for (const KeyRow& row : kRows)
    for (int i = 0; row.plain[i] != '\0'; ++i)
      if (row.plain[i] == ch || row.shifted[i] == ch) return static_cast<uint8_t>(row.first_scan + i);
  return 0;
}

// The extended keys with the codes the PC gives them alone, with Shift,
// with Ctrl and with Alt.
struct ModifiedKey {
  uint8_t plain, shift, ctrl, alt;
};
constexpr ModifiedKey kModifiedKeys[] = {
    {0x48, 0x48, 0x8D, 0x98},  // Up
    {0x50, 0x50, 0x91, 0xA0},  // Down
    {0x4B, 0x4B, 0x73, 0x9B},  // Left
    {0x4D, 0x4D, 0x74, 0x9D},  // Right
    {0x47, 0x47, 0x77, 0x97},  // Home
    {0x4F, 0x4F, 0x75, 0x9F},  // End
    {0x49, 0x49, 0x84, 0x99},  // PgUp
    {0x51, 0x51, 0x76, 0xA1},  // PgDn
    {0x52, 0x52, 0x92, 0xA2},  // Ins
    {0x53, 0x53, 0x93, 0xA3},  // Del
    {kScanF11, 0x87, 0x89, 0x8B},
    {kScanF12, 0x88, 0x8A, 0x8C},
};
// F1 to F10 go in runs of ten.
constexpr uint8_t kScanShiftF1 = 0x54, kScanCtrlF1 = 0x5E, kScanAltF1 = 0x68;
constexpr int kShiftBit = 1, kAltBit = 2, kCtrlBit = 4;

}  // namespace

uint8_t ModifiedScan(uint8_t scan, int modifier) {
  int bits = modifier - 1;
  if (bits <= 0 || bits > 7) return scan;
  int column = (bits & kAltBit) != 0 ? 3 : (bits & kCtrlBit) != 0 ? 2 : (bits & kShiftBit) != 0 ? 1 : 0;
  if (scan >= kScanF1 && scan < kScanF1 + 10) {
    constexpr uint8_t kFirst[] = {kScanF1, kScanShiftF1, kScanCtrlF1, kScanAltF1};
    return static_cast<uint8_t>(kFirst[column] + (scan - kScanF1));
  }
  for (const ModifiedKey& key : kModifiedKeys)
    if (key.plain == scan) {
      const uint8_t codes[] = {key.plain, key.shift, key.ctrl, key.alt};
      return codes[column];
    }
  return scan;
}

uint8_t UnmodifiedScan(uint8_t scan) {
  if (scan >= kScanShiftF1 && scan < kScanAltF1 + 10)
    return static_cast<uint8_t>(kScanF1 + (scan - kScanShiftF1) % 10);
  for (const ModifiedKey& key : kModifiedKeys)
    if (scan == key.shift || scan == key.ctrl || scan == key.alt) return key.plain;
  return scan;
}

uint8_t ScanOfCharacter(uint8_t ch) {
  switch (ch) {
    case 8:
      return kScanBackspace;
    case 9:
      return kScanTab;
    case 10:
    case 13:
      return kScanEnter;
    case 27:
      return kScanEsc;
    case ' ':
      return kScanSpace;
    case 0x1C:  // Ctrl-\, Ctrl-], Ctrl-^ and Ctrl-_
      return ScanInRows('\\');
    case 0x1D:
      return ScanInRows(']');
    case 0x1E:
      return ScanInRows('6');
    case 0x1F:
      return ScanInRows('-');
    default:
      break;
  }
  if (ch >= 1 && ch <= 26) return ScanInRows(static_cast<uint8_t>('a' + ch - 1));
  if (ch < 128) return ScanInRows(ch);
  return 0;
}

std::string AltKeyText(uint8_t ch) {
  uint8_t scan = 0;
  if (ch >= '1' && ch <= '9')
    scan = static_cast<uint8_t>(kScanAlt1 + ch - '1');
  else if (ch == '0')
    scan = static_cast<uint8_t>(kScanAlt1 + 9);
  else if (ch == '-')
    scan = static_cast<uint8_t>(kScanAlt1 + 10);
  else if (ch == '=')
    scan = static_cast<uint8_t>(kScanAlt1 + 11);
  else if (std::isalpha(ch))
    scan = ScanOfCharacter(ch);
  if (scan == 0) return {};
  return std::string(1, '\0') + static_cast<char>(scan);
}

uint16_t BiosKeyOf(std::string_view key) {
  if (key.size() == 2 && key[0] == '\0') return static_cast<uint16_t>(static_cast<uint8_t>(key[1]) << 8);
  if (key.size() != 1) return 0;
  auto ch = static_cast<uint8_t>(key[0]);
  uint8_t scan = ScanOfCharacter(ch);
  if (scan == 0 && ch < 128) return 0;
  return static_cast<uint16_t>(scan << 8 | ch);
}
