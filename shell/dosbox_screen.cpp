#include "shell/dosbox_screen.h"

#include <vector>

#include "host/cp437.h"

namespace {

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

std::string ScreenDumpText(std::string_view dump) {
  if (dump.size() < 2) return {};
  int mode = static_cast<unsigned char>(dump[0]) & 0x7F;
  int columns = static_cast<unsigned char>(dump[1]);
  if ((mode > 3 && mode != 7) || columns == 0) return {};
  std::string_view cells = dump.substr(2);
  constexpr int kRows = 25;
  std::vector<std::string> rows;
  for (int row = 0; row < kRows; ++row) {
    std::string text;
    for (int column = 0; column < columns; ++column) {
      size_t at = (static_cast<size_t>(row) * columns + column) * 2;
      if (at >= cells.size()) break;
      char c = cells[at];
      text.push_back(c == '\0' ? ' ' : c);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    rows.push_back(std::move(text));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  size_t first = 0;
  while (first < rows.size() && rows[first].empty()) ++first;
  std::string out;
  for (size_t row = first; row < rows.size(); ++row) out += rows[row] + "\n";
  return out;
}

std::string DosTextForTerminal(std::string_view text, bool utf8) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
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
