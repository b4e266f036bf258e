// The index lookup: the first entry equal to a cell, whether the entry table
// serves or the entries are scanned, and never a stale table.
#include "docs/doc_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string Entry(const std::string& name) {
  std::string entry = name;
  entry.resize(kEntryWidth, ' ');
  return entry;
}

// The first entry equal to `cell`, by plain comparison.
int64_t FirstEqual(const std::string& names, const std::string& cell) {
  for (size_t k = 0; (k + 1) * kEntryWidth <= names.size(); ++k)
    if (names.compare(k * kEntryWidth, kEntryWidth, cell) == 0) return static_cast<int64_t>(k);
  return -1;
}

// 600 entries: names that repeat (the first must be found), one that is part
// of another, blank and lower-case ones, and a partial entry at the end.
std::string ManyNames() {
  std::string names;
  for (int k = 0; k < 600; ++k) {
    if (k % 7 == 3)
      names += Entry("P" + std::to_string(k / 2));  // the name of an earlier entry
    else if (k % 50 == 10)
      names += Entry("");
    else if (k % 50 == 20)
      names += Entry("lower" + std::to_string(k));
    else
      names += Entry("P" + std::to_string(k));
  }
  names += Entry("LIST");
  names += "PARTIAL";
  return names;
}

std::vector<std::string> Cells(const std::string& names) {
  std::vector<std::string> cells = {Entry("ST"), Entry("LIS"), Entry("ABSENT"), Entry("PARTIAL"),
                                    Entry("P")};
  for (size_t k = 0; (k + 1) * kEntryWidth <= names.size(); ++k)
    cells.push_back(names.substr(k * kEntryWidth, kEntryWidth));
  return cells;
}

TEST(FindEntryTest, FindsTheFirstEqualEntryInLongAndShortIndexes) {
  const std::string many = ManyNames();
  // Fewer entries than make a table worth its while: scanned.
  const std::string few = many.substr(0, 40 * kEntryWidth) + Entry("LIST");
  for (const std::string* names : {&many, &few}) {
    SCOPED_TRACE(names == &many ? "many" : "few");
    for (const std::string& cell : Cells(*names))
      EXPECT_EQ(FindEntry(*names, cell), FirstEqual(*names, cell)) << "\"" << cell << "\"";
    EXPECT_EQ(FindEntry(*names, "P1"), -1);  // not a whole entry
  }
}

TEST(FindEntryTest, AChangedIndexIsNeverLookedUpInAStaleTable) {
  auto expect_first_equal = [](const std::string& names) {
    for (const std::string& cell : Cells(names))
      EXPECT_EQ(FindEntry(names, cell), FirstEqual(names, cell)) << "\"" << cell << "\"";
  };
  // The same text at another place, and a longer one.
  const std::string names = ManyNames();
  expect_first_equal(names);
  expect_first_equal(std::string(names));
  expect_first_equal(names + Entry("EXTRA"));
  // The text the table was made for, rewritten in place: its entries in
  // reverse order.
  std::string reversed = names.substr(0, names.size() - 7);
  expect_first_equal(reversed);
  for (size_t a = 0, b = reversed.size() - kEntryWidth; a < b; a += kEntryWidth, b -= kEntryWidth)
    std::swap_ranges(reversed.begin() + static_cast<std::ptrdiff_t>(a),
                     reversed.begin() + static_cast<std::ptrdiff_t>(a + kEntryWidth),
                     reversed.begin() + static_cast<std::ptrdiff_t>(b));
  expect_first_equal(reversed);
  // A new index in the old one's place, alike in length and in every
  // sampled entry (as when the next documentation file is opened): its own
  // entries once the table is forgotten.
  std::string next = reversed;
  for (size_t at = kEntryWidth; at + 2 * kEntryWidth < next.size(); at += 3 * kEntryWidth)
    next[at] = next[at] == 'Q' ? 'R' : 'Q';
  for (size_t i = 0; i < 16; ++i) {  // the samples as they were
    size_t at = (reversed.size() / kEntryWidth - 1) * i / 15 * kEntryWidth;
    next.replace(at, kEntryWidth, reversed, at, kEntryWidth);
  }
  std::string& in_place = reversed;
  in_place = next;
  ForgetEntryTable();
  expect_first_equal(in_place);
}

}  // namespace
