#include "host/pc_keys.h"

#include <cctype>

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

}  // namespace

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
