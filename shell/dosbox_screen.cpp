#include "shell/dosbox_screen.h"


#include "host/cp437.h"

namespace {

// Three bytes are the longest form, so `c` must not exceed U+FFFF; U+2190 gives E2 86 90.
void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

// The leading 0 clears brightness and blinking left by the previous cell. 0x1E, bright yellow on
// blue, gives "0;93;44".
std::string SgrOfAttribute(uint8_t attribute) {
  if (attribute == 0x07) return "\x1b[0m";
  // DOS numbers the colours blue, green, red; the terminal red, green, blue.
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int foreground = attribute & 0x07, background = (attribute >> 4) & 0x07;
  std::string sgr = "\x1b[0;" + std::to_string(((attribute & 0x08) != 0 ? 90 : 30) +
                                                kAnsi[foreground]) +
                    ";" + std::to_string(40 + kAnsi[background]);
  if ((attribute & 0x80) != 0) sgr += ";5";
  return sgr + "m";
}

std::string CellsForTerminal(std::string_view cells, bool utf8, bool colour) {
  std::string text;
  // Each call assumes the terminal is at its default colours, which the reset at the end restores
  // for the next row.
  int attribute = 0x07;
  for (size_t at = 0; at + 1 < cells.size(); at += 2) {
    auto c = static_cast<uint8_t>(cells[at]);
    auto a = static_cast<uint8_t>(cells[at + 1]);
    if (colour && a != attribute) text += SgrOfAttribute(a);
    attribute = a;
    if (c == 0) c = ' ';
    if (utf8)
      AppendUtf8(Cp437ToUnicode(c), &text);
    else
      text.push_back(Cp437StandIn(c));
  }
  if (colour && attribute != 0x07) text += "\x1b[0m";
  return text;
}

std::string ScreenForTerminal(std::string_view dump, bool utf8, bool colour) {
  if (dump.size() < 2) return {};
  int mode = static_cast<unsigned char>(dump[0]) & 0x7F;
  size_t columns = static_cast<unsigned char>(dump[1]);
  if ((mode > 3 && mode != 7) || columns == 0) return {};
  std::string_view cells = dump.substr(2);
  constexpr size_t kRows = 25;
  auto cell = [&](size_t row, size_t column, size_t part) {
    // Cells beyond a short dump read as 0 and so count as blank.
    size_t at = (row * columns + column) * 2 + part;
    return at < cells.size() ? static_cast<uint8_t>(cells[at]) : uint8_t{0};
  };
  // A cell shows nothing when it holds a blank on black.
  auto shown = [&](size_t row, size_t column) {
    uint8_t c = cell(row, column, 0);
    return !((c == ' ' || c == 0) && (cell(row, column, 1) & 0x70) == 0);
  };
  // Blank rows wait in `pending` until a later row shows something, so inner ones are kept and
  // trailing ones dropped.
  std::string out, pending;
  for (size_t row = 0; row < kRows; ++row) {
    size_t width = columns;
    while (width > 0 && !shown(row, width - 1)) --width;
    size_t at = row * columns * 2;
    // substr throws when its start is past the end, hence the check.
    std::string text = CellsForTerminal(
        at < cells.size() ? cells.substr(at, width * 2) : std::string_view(), utf8, colour);
    pending += text + "\n";
    if (width > 0) {
      out += pending;
      pending.clear();
    }
  }
  return out;
}

std::string DosTextForTerminal(std::string_view text, bool utf8) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Only a CR directly before LF is dropped; a lone one is converted like other characters.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c == '\n' || c == '\t') {
      out.push_back(static_cast<char>(c));
    } else if (utf8) {
      AppendUtf8(Cp437ToUnicode(c), &out);
    } else {
      out.push_back(Cp437StandIn(c));
    }
  }
  return out;
}
