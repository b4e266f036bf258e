/*
 * Reads a snapshot of the BIOS data area to fill the console model from a text page and to plan
 * writes to the keyboard buffer. Nothing here touches the other process: DosboxLive::Poll reads
 * the bytes, picks text or graphics by the mode, and carries out the returned writes in order.
 * Offsets count from the start of the snapshot.
 */
#include "shell/dosbox_live_screen.h"

namespace {

// Offsets in the BIOS data area.
constexpr size_t kMode = 0x49;
constexpr size_t kColumns = 0x4A;
constexpr size_t kPageStart = 0x4E;
constexpr size_t kCursorPositions = 0x50;  // column, row for each of 8 pages
constexpr size_t kCursorEndLine = 0x60;
constexpr size_t kCursorStartLine = 0x61;
constexpr size_t kActivePage = 0x62;
constexpr size_t kKeyHead = 0x1A;
constexpr size_t kKeyTail = 0x1C;
constexpr size_t kKeyBufferStart = 0x80;
constexpr size_t kKeyBufferEnd = 0x82;
// The keyboard buffer where the data area names none (an old BIOS).
constexpr uint16_t kDefaultBufferStart = 0x1E;
// The end is exclusive: 1Eh to 3Eh is 16 words, of which 15 can hold keys.
constexpr uint16_t kDefaultBufferEnd = 0x3E;
// A start line with this bit set hides the cursor.
constexpr uint8_t kCursorOff = 0x20;

// A byte past the snapshot reads as 0, so short input is harmless to the callers.
uint8_t ByteAt(std::string_view bytes, size_t at) {
  return at < bytes.size() ? static_cast<uint8_t>(bytes[at]) : 0;
}

uint16_t WordAt(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(ByteAt(bytes, at) | ByteAt(bytes, at + 1) << 8);
}

}  // namespace

// Bit 7 is a flag beside the mode number: 83h is still mode 3.
uint8_t VideoModeOf(std::string_view bios) { return ByteAt(bios, kMode) & 0x7F; }

bool IsTextMode(uint8_t mode) { return mode <= 3 || mode == 7; }

uint16_t PageStartOf(std::string_view bios) { return WordAt(bios, kPageStart); }

void FillLiveConsole(std::string_view bios, std::string_view page, ConsoleModel* model) {
  int columns = WordAt(bios, kColumns) == 40 ? 40 : ConsoleModel::kCols;
  for (int row = 0; row < ConsoleModel::kRows; ++row)
    for (int col = 0; col < ConsoleModel::kCols; ++col) {
      ConsoleCell cell;
      // Two bytes a cell: row 1 starts at byte 160 with 80 columns, at 80 with 40. Cells outside
      // the page keep the default.
      size_t at = (static_cast<size_t>(row) * columns + col) * 2;
      if (col < columns && at + 1 < page.size())
        cell = ConsoleCell{static_cast<uint8_t>(page[at]), static_cast<uint8_t>(page[at + 1])};
      model->SetCell(row + 1, col + 1, cell);
    }
  // The mask keeps the lookup within the eight stored positions.
  size_t active = ByteAt(bios, kActivePage) & 7;
  int col = ByteAt(bios, kCursorPositions + active * 2);
  int row = ByteAt(bios, kCursorPositions + active * 2 + 1);
  uint8_t start = ByteAt(bios, kCursorStartLine);
  uint8_t end = ByteAt(bios, kCursorEndLine);
  bool visible = (start & kCursorOff) == 0 && row < ConsoleModel::kRows && col < columns;
  // The BIOS's lines are of an 8-line cell (CGA) or a 14- or 16-line one;
  // the model's shape is of 8 lines.
  int first = start & 0x1F, last = end & 0x1F;
  if (last > 7) {
    first = first * 8 / 16;
    last = last * 8 / 16;
  }
  // The model is told only of a change, as Poll redraws when its generation moves.
  if (visible != model->cursor_visible() || first != model->cursor_first_line() ||
      last != model->cursor_last_line())
    model->SetCursor(visible, first, last);
  if (row + 1 != model->row() || col + 1 != model->col()) model->Move(row + 1, col + 1);
}

std::vector<BiosWrite> KeyBufferWrites(std::string_view bios, std::deque<uint16_t>* keys) {
  std::vector<BiosWrite> writes;
  uint16_t start = WordAt(bios, kKeyBufferStart);
  uint16_t end = WordAt(bios, kKeyBufferEnd);
  if (start == 0 || end <= start + 2 || end > kBiosDataSize) {
    start = kDefaultBufferStart;
    end = kDefaultBufferEnd;
  }
  uint16_t head = WordAt(bios, kKeyHead);
  uint16_t tail = WordAt(bios, kKeyTail);
  // A tail outside the buffer or off a word boundary gives no writes, and the keys stay queued. An
  // odd one would step past the end without ever wrapping.
  if (tail < start || tail >= end || (tail - start) % 2 != 0) return writes;
  while (!keys->empty()) {
    // With the default buffer, 3Ch is followed by 1Eh.
    auto next = static_cast<uint16_t>(tail + 2 == end ? start : tail + 2);
    if (next == head) break;  // full: one slot always stays empty
    writes.push_back({tail, keys->front()});
    keys->pop_front();
    tail = next;
  }
  if (!writes.empty()) writes.push_back({static_cast<uint16_t>(kKeyTail), tail});
  return writes;
}
