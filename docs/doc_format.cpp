// Line kinds, index entries and trailer lines of the documentation file.
#include "docs/doc_format.h"

#include <algorithm>
#include <limits>

#include "host/process.h"

namespace {

// A marker's name is taken from characters 4 to 11: eight characters at most.
constexpr size_t kNameStart = 3;
constexpr size_t kNameLength = 8;

// Pads with blanks, or cuts, to one entry's width.
Text ToEntryWidth(Text text) {
  text.resize(kEntryWidth, ' ');
  return text;
}

}  // namespace

LineKind KindOfLine(std::string_view line) {
  if (!line.starts_with(kMarkerStart)) return LineKind::kText;
  return line.starts_with(kDirectiveStart) ? LineKind::kDirective : LineKind::kMarker;
}

Text NameEntry(std::string_view marker) {
  std::string_view name =
      marker.size() > kNameStart ? marker.substr(kNameStart, kNameLength) : std::string_view();
  size_t first = name.find_first_not_of(' ');
  name.remove_prefix(first == std::string_view::npos ? name.size() : first);
  return ToEntryWidth(Text(name));
}

Text OffsetEntry(int64_t offset) { return ToEntryWidth(std::to_string(offset)); }

Text TrailerLine(std::string_view prefix, std::string_view entries) {
  Text line(prefix);
  line.resize(kTrailerLineLength, ' ');
  size_t room = kTrailerLineLength - prefix.size();
  entries = entries.substr(0, std::min(room, entries.size()));
  line.replace(prefix.size(), entries.size(), entries);
  return line;
}

Text EntriesOfTrailerLine(std::string_view line) {
  std::string_view entries;
  if (line.size() > kNamesLinePrefix.size())
    entries = line.substr(kNamesLinePrefix.size(), kTrailerLineLength - kNamesLinePrefix.size());
  size_t last = entries.find_last_not_of(' ');
  entries = entries.substr(0, last == std::string_view::npos ? 0 : last + 1);
  return Text(entries) + Text(kEntryWidth, ' ');
}

int64_t FindEntry(std::string_view names, std::string_view cell) {
  for (size_t pos = 0; pos + kEntryWidth <= names.size(); pos += kEntryWidth)
    if (names.substr(pos, kEntryWidth) == cell) return static_cast<int64_t>(pos / kEntryWidth);
  return -1;
}

bool OffsetOfEntry(std::string_view offsets, int64_t k, int64_t* offset) {
  auto pos = static_cast<size_t>(k) * kEntryWidth;
  if (k < 0 || pos >= offsets.size()) return false;
  std::string_view entry = offsets.substr(pos, kEntryWidth);
  int64_t value = 0;
  size_t i = 0;
  // Ten digits at most, so the value cannot overflow.
  for (; i < entry.size() && entry[i] >= '0' && entry[i] <= '9'; ++i)
    value = value * 10 + (entry[i] - '0');
  if (i == 0 || entry.find_first_not_of(' ', i) != std::string_view::npos) return false;
  *offset = value;
  return true;
}

void ClearDocLines() {
  for (Text& line : Menu.DocLines) line.clear();
  ReportTextStorage(0);
}

void ReportTextStorage(int64_t doc_line_bytes) {
  int64_t bytes =
      static_cast<int64_t>(Menu.IndexNames.size() + Menu.IndexOffsets.size()) + doc_line_bytes;
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  SetTextStorageInUse(static_cast<int32_t>(std::min(bytes, kMax)));
}
