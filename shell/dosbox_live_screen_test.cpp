/*
 * Checks how a BIOS data area and a text page become a ConsoleModel, which mode numbers count as
 * text, and how queued keys become writes to the BIOS keyboard ring. Inputs are byte strings from
 * two helpers, altered by a test at the few offsets it cares about, so no DOSBox has to run. The
 * cursor and ring tests build fresh input for each row of their tables.
 */
#include "shell/dosbox_live_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A BIOS data area: mode 3 (80 columns), page 0, the cursor at (row, col)
// with the shape from `start` to `end`, an empty keyboard buffer.
std::string Bios(int row, int col, uint8_t start = 6, uint8_t end = 7) {
  std::string bios(kBiosDataSize, '\0');
  auto put = [&](size_t at, uint16_t word) {
    bios[at] = static_cast<char>(word & 0xFF);
    bios[at + 1] = static_cast<char>(word >> 8);
  };
  bios[0x49] = 3;
  put(0x4A, 80);
  bios[0x50] = static_cast<char>(col);
  bios[0x51] = static_cast<char>(row);
  bios[0x60] = static_cast<char>(end);
  bios[0x61] = static_cast<char>(start);
  // Head equal to tail means an empty ring; the words at 80h and 82h bound it: 32 bytes, or 16
  // two-byte slots.
  put(0x1A, 0x1E);
  put(0x1C, 0x1E);
  put(0x80, 0x1E);
  put(0x82, 0x3E);
  return bios;
}

std::string Page() {
  std::string page(kTextPageSize, '\0');
  for (size_t at = 0; at < page.size(); at += 2) {
    page[at] = ' ';
    page[at + 1] = 0x07;
  }
  return page;
}

TEST(DosboxLiveScreenTest, CellsAndCursorOfThePage) {
  std::string page = Page();
  page[0] = 'A';
  page[1] = 0x1F;
  // Offset 3998, the page's last cell; the model counts from 1, so it is read back as (25, 80).
  page[(24 * 80 + 79) * 2] = '\xdb';
  page[(24 * 80 + 79) * 2 + 1] = static_cast<char>(0xCE);
  page[(1 * 80) * 2] = 9;  // a control code stays a cell
  ConsoleModel model;
  FillLiveConsole(Bios(4, 10), page, &model);
  EXPECT_EQ(model.At(1, 1), (ConsoleCell{'A', 0x1F}));
  EXPECT_EQ(model.At(25, 80), (ConsoleCell{0xDB, 0xCE}));
  EXPECT_EQ(model.At(2, 1), (ConsoleCell{9, 0x07}));
  EXPECT_EQ(model.row(), 5);
  EXPECT_EQ(model.col(), 11);
  EXPECT_TRUE(model.cursor_visible());
  EXPECT_EQ(model.cursor_first_line(), 6);
  EXPECT_EQ(model.cursor_last_line(), 7);
}

struct CursorCase {
  const char* what;
  int row, col;
  uint8_t start, end;
  bool visible;
  int first, last;
};

const CursorCase kCursorCases[] = {
    {"underline", 0, 0, 6, 7, true, 6, 7},
    {"block", 0, 0, 0, 7, true, 0, 7},
    {"hidden by its start line", 0, 0, 0x20, 0, false, 0, 0},
    {"off the screen", 25, 0, 6, 7, false, 6, 7},
    {"lines of a 16-line cell", 0, 0, 14, 15, true, 7, 7},
};

TEST(DosboxLiveScreenTest, CursorShapes) {
  for (const CursorCase& c : kCursorCases) {
    SCOPED_TRACE(c.what);
    ConsoleModel model;
    FillLiveConsole(Bios(c.row, c.col, c.start, c.end), Page(), &model);
    EXPECT_EQ(model.cursor_visible(), c.visible);
    EXPECT_EQ(model.cursor_first_line(), c.first);
    EXPECT_EQ(model.cursor_last_line(), c.last);
  }
}

TEST(DosboxLiveScreenTest, FortyColumnsLeaveTheRestBlank) {
  std::string bios = Bios(0, 0);
  bios[0x49] = 1;
  bios[0x4A] = 40;
  std::string page = Page();
  // With 40 columns the second row starts at byte 80; read as 80 columns, this would be row 1,
  // column 41.
  page[40 * 2] = 'B';  // the second row's first cell
  ConsoleModel model;
  // Stands for an earlier screen's leftover beyond column 40, which the fill has to clear.
  model.SetCell(1, 50, ConsoleCell{'x', 0x4F});
  FillLiveConsole(bios, page, &model);
  EXPECT_EQ(model.At(2, 1).ch, 'B');
  EXPECT_EQ(model.At(1, 50), ConsoleCell{});
}

TEST(DosboxLiveScreenTest, TextAndGraphicsModes) {
  for (int mode : {0, 1, 2, 3, 7}) EXPECT_TRUE(IsTextMode(static_cast<uint8_t>(mode))) << mode;
  for (int mode : {4, 6, 0x0D, 0x12, 0x13}) EXPECT_FALSE(IsTextMode(static_cast<uint8_t>(mode))) << mode;
}

struct RingCase {
  const char* what;
  uint16_t head, tail;
  size_t keys;
  size_t taken;
  uint16_t new_tail;
};

// The buffer from 1Eh to 3Eh holds 15 keys (one slot stays empty).
const RingCase kRingCases[] = {
    {"empty, two keys", 0x1E, 0x1E, 2, 2, 0x22},
    {"wraps at its end", 0x3A, 0x3C, 2, 2, 0x20},
    {"full: nothing", 0x20, 0x1E, 1, 0, 0},
    {"fills up, the rest waits", 0x1E, 0x1E, 20, 15, 0x3C},
    {"a tail that is not a slot: nothing", 0x1E, 0x1F, 1, 0, 0},
};

TEST(DosboxLiveScreenTest, KeysGoToTheBufferTail) {
  for (const RingCase& c : kRingCases) {
    SCOPED_TRACE(c.what);
    std::string bios = Bios(0, 0);
    bios[0x1A] = static_cast<char>(c.head);
    bios[0x1C] = static_cast<char>(c.tail);
    std::deque<uint16_t> keys;
    for (size_t i = 0; i < c.keys; ++i) keys.push_back(static_cast<uint16_t>(0x1E61 + i));
    std::vector<BiosWrite> writes = KeyBufferWrites(bios, &keys);
    EXPECT_EQ(keys.size(), c.keys - c.taken);
    if (c.taken == 0) {
      EXPECT_TRUE(writes.empty());
      continue;
    }
    // One write for each key and one for the tail: from tail 3Ch, two keys go to 3Ch and 1Eh, and
    // the tail becomes 20h. Were the tail written first, the guest could read a slot not yet
    // filled.
    ASSERT_EQ(writes.size(), c.taken + 1);
    EXPECT_EQ(writes[0].at, c.tail);
    EXPECT_EQ(writes[0].word, 0x1E61);
    EXPECT_EQ(writes.back().at, 0x1C);  // the tail last
    EXPECT_EQ(writes.back().word, c.new_tail);
  }
}

}  // namespace
