// The code page 437 glyph tables, both ways, and UTF-8 text shown through
// them.
#include "host/cp437.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <utility>

namespace {

// Bytes 0 to 31: the glyphs the PC's character generator holds for the
// control codes (0 is an empty cell).
// clang-format off
constexpr char32_t kLowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Byte 127 is a house.
constexpr char32_t kGlyph127 = 0x2302;

// Bytes 128 to 255: accented letters, box drawing, Greek and mathematics,
// ending with a black square and a no-break space.
constexpr char32_t kHighGlyphs[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

// ASCII stand-ins, in the same order: bytes 0 to 31, then 128 to 255.
constexpr char kLowStandIns[] = " oo******o******><|!PS-|^v><L-^v";
constexpr char kHighStandIns[] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--?"
    "?!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFTOd8fen"
    "=+><||/=o..vn2# ";

static_assert(sizeof(kLowStandIns) == 32 + 1, "32 stand-ins for bytes 0 to 31");
static_assert(sizeof(kHighStandIns) == 128 + 1, "128 stand-ins for bytes 128 to 255");

// Stand-ins for the Latin letters and signs from U+00A0 to U+017F that code
// page 437 lacks (the ones it has are found in its tables first): the base
// letter of an accented letter, an ASCII look-alike for a sign.
constexpr char32_t kLatinFirst = 0x00A0;
constexpr char kLatinStandIns[] =
    " !cL?Y|S\"ca<--R-"
    "o+23'uP.,1o>????"
    "AAAAAAACEEEEIIII"
    "DNOOOOOxOUUUUYPs"
    "aaaaaaaceeeeiiii"
    "dnooooo/ouuuuypy"
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkk"
    "LlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
static_assert(sizeof(kLatinStandIns) == 0x180 - kLatinFirst + 1, "U+00A0 to U+017F");

// The bytes whose glyphs are never produced from text: 0 (a blank, which
// the space already is), and 7 and 9, which the console takes as a bell and
// a tab.
constexpr uint8_t kBellByte = 7;
constexpr uint8_t kTabByte = 9;
// Bytes for characters code page 437 lacks but shows well: the bullet as the
// bullet operator, the white circle as "o".
constexpr uint8_t kBulletOperator = 0xF9;

// Unicode character -> byte, for the bytes 1 to 31 and 127 to 255, sorted by
// character for a binary search.
using GlyphEntry = std::pair<char32_t, uint8_t>;

const std::array<GlyphEntry, 31 + 129>& GlyphBytes() {
  static const std::array<GlyphEntry, 31 + 129> table = [] {
    std::array<GlyphEntry, 31 + 129> entries{};
    size_t n = 0;
    for (int ch = 1; ch < 32; ++ch) entries[n++] = {kLowGlyphs[ch], static_cast<uint8_t>(ch)};
    entries[n++] = {kGlyph127, 127};
    for (int ch = 128; ch < 256; ++ch)
      entries[n++] = {kHighGlyphs[ch - 128], static_cast<uint8_t>(ch)};
    std::sort(entries.begin(), entries.end());
    return entries;
  }();
  return table;
}

// Characters that take no column on a terminal: combining marks, the
// zero-width spaces and joiners, variation selectors and the byte order mark.
bool HasNoWidth(char32_t code) {
  return (code >= 0x0300 && code <= 0x036F) || (code >= 0x1AB0 && code <= 0x1AFF) ||
         (code >= 0x1DC0 && code <= 0x1DFF) || (code >= 0x20D0 && code <= 0x20FF) ||
         (code >= 0xFE20 && code <= 0xFE2F) || (code >= 0x200B && code <= 0x200F) ||
         (code >= 0x2060 && code <= 0x2064) || (code >= 0xFE00 && code <= 0xFE0F) || code == 0xFEFF;
}

// The byte that shows a character beyond ASCII: its glyph's, or a stand-in;
// -1 for a character of no width.
int ShownByte(char32_t code) {
  uint8_t ch = 0;
  if (UnicodeToCp437(code, &ch) && ch != kBellByte && ch != kTabByte) return ch;
  if (HasNoWidth(code)) return -1;
  if (code >= kLatinFirst && code < kLatinFirst + sizeof(kLatinStandIns) - 1)
    return static_cast<uint8_t>(kLatinStandIns[code - kLatinFirst]);
  switch (code) {
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x201B:
    case 0x2032:
    case 0x2035:
      return '\'';
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x201F:
    case 0x2033:
    case 0x2036:
      return '"';
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2015:
    case 0x2043:
    case 0x2212:
      return '-';
    case 0x2039:
      return '<';
    case 0x203A:
      return '>';
    case 0x2026:
      return '.';
    case 0x2022:
      return kBulletOperator;
    case 0x25CB:
      return 'o';
    default:
      break;
  }
  if ((code >= 0x2000 && code <= 0x200A) || code == 0x202F || code == 0x205F || code == 0x3000)
    return ' ';
  return '?';
}

// ShownByte for the characters documentation uses most beyond ASCII (Latin
// letters, Greek, general punctuation, arrows, mathematics, box drawing and
// blocks), looked up once and kept: the binary search and the stand-in rules
// cost more than the rest of drawing a row. 0 stands for no width (no
// character is shown as byte 0).
struct ShownRange {
  char32_t first, last;
};
constexpr ShownRange kKeptRanges[] = {{0x0080, 0x03FF}, {0x2000, 0x25FF}};

uint8_t KeptShownByte(char32_t code, bool* kept) {
  static const auto table = [] {
    std::array<std::array<uint8_t, 0x1000>, 2> bytes{};
    for (size_t r = 0; r < 2; ++r)
      for (char32_t c = kKeptRanges[r].first; c <= kKeptRanges[r].last; ++c) {
        int ch = ShownByte(c);
        bytes[r][c - kKeptRanges[r].first] = ch < 0 ? 0 : static_cast<uint8_t>(ch);
      }
    return bytes;
  }();
  for (size_t r = 0; r < 2; ++r)
    if (code >= kKeptRanges[r].first && code <= kKeptRanges[r].last) {
      *kept = true;
      return table[r][code - kKeptRanges[r].first];
    }
  *kept = false;
  return 0;
}

// The length of the well-formed UTF-8 sequence at the start of `text`
// (RFC 3629: no overlong form, no surrogate, nothing above U+10FFFF), with
// its character in `*code`; 0 when it is ill-formed.
size_t DecodeOne(std::string_view text, char32_t* code) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(0);
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  char32_t value = lead & (0xFF >> (length + 1));
  value = value << 6 | (byte(1) & 0x3F);
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    value = value << 6 | (byte(i) & 0x3F);
  }
  *code = value;
  return length;
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t ch) {
  if (ch < 32) return kLowGlyphs[ch];
  if (ch == 127) return kGlyph127;
  if (ch > 127) return kHighGlyphs[ch - 128];
  return ch;
}

char Cp437StandIn(uint8_t ch) {
  if (ch < 32) return kLowStandIns[ch];
  if (ch == 127) return '^';
  if (ch > 127) return kHighStandIns[ch - 128];
  return static_cast<char>(ch);
}

bool UnicodeToCp437(char32_t code, uint8_t* ch) {
  if (code < 128 && code != 0) {
    *ch = static_cast<uint8_t>(code);
    return true;
  }
  const auto& table = GlyphBytes();
  auto found = std::lower_bound(table.begin(), table.end(), GlyphEntry{code, 0});
  if (found == table.end() || found->first != code) return false;
  *ch = found->second;
  return true;
}

namespace {

// The place of the first byte beyond ASCII, or the text's size. Most lines
// are ASCII: they are looked through eight bytes a step for a byte with its
// top bit set (a help page draws 22 lines on every highlight move; bench/
// has the page-load figure).
size_t FirstBeyondAscii(std::string_view text) {
  constexpr uint64_t kTopBits = 0x8080808080808080u;
  size_t first = 0;
  for (; first + sizeof(uint64_t) <= text.size(); first += sizeof(uint64_t)) {
    uint64_t word = 0;
    std::memcpy(&word, text.data() + first, sizeof word);
    if ((word & kTopBits) != 0) break;
  }
  while (first < text.size() && static_cast<uint8_t>(text[first]) < 0x80) ++first;
  return first;
}

}  // namespace

bool IsUtf8Line(std::string_view text, bool* beyond_ascii) {
  size_t at = FirstBeyondAscii(text);
  if (at == text.size()) return true;
  *beyond_ascii = true;
  char32_t code = 0;
  while (at < text.size()) {
    size_t length = DecodeOne(text.substr(at), &code);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

bool LinesAreUtf8(std::span<const std::string> lines) {
  bool beyond_ascii = false;
  for (const std::string& line : lines)
    if (!IsUtf8Line(line, &beyond_ascii)) return false;
  return beyond_ascii;
}

bool Utf8ToCp437(std::string_view text, std::string* shown) {
  const size_t first = FirstBeyondAscii(text);
  if (first == text.size()) return false;
  // No character takes more bytes to show than to write, so the text's own
  // length is room enough.
  shown->resize(text.size());
  char* out = shown->data();
  std::memcpy(out, text.data(), first);
  out += first;
  char32_t code = 0;
  for (size_t at = first; at < text.size();) {
    size_t length = DecodeOne(text.substr(at), &code);
    if (length == 0) return false;
    at += length;
    if (code < 0x80) {
      *out++ = static_cast<char>(code);
      continue;
    }
    bool kept = false;
    uint8_t byte = KeptShownByte(code, &kept);
    int ch = kept ? (byte == 0 ? -1 : byte) : ShownByte(code);
    if (ch >= 0) *out++ = static_cast<char>(ch);
  }
  shown->resize(static_cast<size_t>(out - shown->data()));
  return true;
}
