// Line kinds, index entries and trailer lines of the documentation file.
#include "docs/doc_format.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "host/cp437.h"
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

// An index of fewer entries is scanned: that is as quick as the table.
constexpr size_t kTableMinEntries = 64;
// Entries compared with their copies before the table is used: the first,
// the last and some evenly between.
constexpr size_t kSampledEntries = 16;

// FindEntry's table, made on the first lookup in a text of many entries, so
// that a page load costs the same for the last of tens of thousands of
// entries as for the first (the index build's bench shows it): open
// addressing over a power of two of slots, each 0 (free) or an entry's
// number + 1, the first entry of each name only. `names` and `size` are
// where the text it was made for lies; the table serves while that text
// stays there unchanged, and is made again when the text is another or its
// sampled entries changed, or after ForgetEntryTable (a new index can lie
// where the old one was with the same length and samples).
struct EntryTable {
  const char* names = nullptr;
  size_t size = 0;
  std::vector<uint32_t> slots;
  size_t mask = 0;
  std::vector<size_t> sample_at;  // byte positions of the sampled entries
  Text samples;                   // their 10 characters each, as made
};
EntryTable g_table;

uint64_t HashOfEntry(const char* entry) {
  uint64_t head = 0;
  uint16_t tail = 0;
  std::memcpy(&head, entry, sizeof head);
  std::memcpy(&tail, entry + sizeof head, sizeof tail);
  uint64_t h = (head ^ (static_cast<uint64_t>(tail) << 47)) * 0x9E3779B97F4A7C15ULL;
  return h ^ (h >> 31);
}

bool SameEntry(const char* a, const char* b) { return std::memcmp(a, b, kEntryWidth) == 0; }

// True when `names` is still the text the table was made for, as far as its
// place, its length and its sampled entries tell.
bool TableServes(std::string_view names) {
  if (g_table.slots.empty() || names.data() != g_table.names || names.size() != g_table.size)
    return false;
  for (size_t i = 0; i < g_table.sample_at.size(); ++i)
    if (!SameEntry(names.data() + g_table.sample_at[i], g_table.samples.data() + i * kEntryWidth))
      return false;
  return true;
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

namespace {

// Makes the table for `names`, a text of at least kTableMinEntries entries.
void MakeEntryTable(std::string_view names) {
  g_table = EntryTable();
  size_t entries = names.size() / kEntryWidth;
  size_t slots = 1;
  while (slots < 2 * entries) slots *= 2;
  g_table.slots.assign(slots, 0);
  g_table.mask = slots - 1;
  for (size_t k = 0; k < entries; ++k) {
    const char* entry = names.data() + k * kEntryWidth;
    size_t at = HashOfEntry(entry) & g_table.mask;
    while (g_table.slots[at] != 0 &&
           !SameEntry(names.data() + (g_table.slots[at] - 1) * kEntryWidth, entry))
      at = (at + 1) & g_table.mask;
    // The first entry of a name stays; a later one with the same name is
    // never found, as in a scan.
    if (g_table.slots[at] == 0) g_table.slots[at] = static_cast<uint32_t>(k + 1);
  }
  for (size_t i = 0; i < kSampledEntries; ++i) {
    size_t at = (entries - 1) * i / (kSampledEntries - 1) * kEntryWidth;
    g_table.sample_at.push_back(at);
    g_table.samples.append(names.substr(at, kEntryWidth));
  }
  g_table.names = names.data();
  g_table.size = names.size();
}

}  // namespace

void ForgetEntryTable() { g_table = EntryTable(); }

int64_t FindEntry(std::string_view names, std::string_view cell) {
  if (cell.size() != kEntryWidth) return -1;
  if (names.size() / kEntryWidth >= kTableMinEntries) {
    if (!TableServes(names)) MakeEntryTable(names);
    size_t at = HashOfEntry(cell.data()) & g_table.mask;
    for (uint32_t slot; (slot = g_table.slots[at]) != 0; at = (at + 1) & g_table.mask)
      if (SameEntry(names.data() + (slot - 1) * kEntryWidth, cell.data())) return slot - 1;
    return -1;
  }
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

namespace {
// DocTextIsUtf8's decision, and whether it still holds.
bool g_doc_text_utf8 = false;
bool g_doc_text_decided = false;
constexpr size_t kShownDocLines = 1000;
}  // namespace

void DocLinesChanged() { g_doc_text_decided = false; }

void DocLinesDecided(bool utf8) {
  g_doc_text_utf8 = utf8;
  g_doc_text_decided = true;
}

bool DocTextIsUtf8() {
  if (!g_doc_text_decided) {
    g_doc_text_utf8 = LinesAreUtf8(std::span<const Text>(Menu.DocLines, kShownDocLines));
    g_doc_text_decided = true;
  }
  return g_doc_text_utf8;
}

void ClearDocLines() {
  DocLinesChanged();
  for (Text& line : Menu.DocLines) line.clear();
  ReportTextStorage(0);
}

void ReportTextStorage(int64_t doc_line_bytes) {
  int64_t bytes =
      static_cast<int64_t>(Menu.IndexNames.size() + Menu.IndexOffsets.size()) + doc_line_bytes;
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  SetTextStorageInUse(static_cast<int32_t>(std::min(bytes, kMax)));
}

bool IsTrailer(std::string_view bytes) {
  constexpr size_t kLine = kTrailerLineLength + 2;
  return bytes.size() == 2 * kLine && bytes.starts_with(kNamesLinePrefix) &&
         bytes.substr(kTrailerLineLength, 2) == "\r\n" &&
         bytes.substr(kLine).starts_with(kOffsetsLinePrefix) && bytes.ends_with("\r\n");
}
