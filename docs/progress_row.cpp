// The progress row: the format split once into its fields, then each count
// written in place.
#include "docs/progress_row.h"

#include <charconv>
#include <cstring>

namespace {

constexpr char kBlank = ' ';

}  // namespace

ProgressRow::ProgressRow() : console_(TheConsole()) {
  // The format is split once into its fields: the text before each run of
  // "#" and the run's width.
  std::string_view rest = kProgressFormat;
  for (Field& field : fields_) {
    size_t hash = rest.find('#');
    size_t end = rest.find_first_not_of('#', hash);
    if (end == std::string_view::npos) end = rest.size();
    field.before = rest.substr(0, hash);
    field.width = end - hash;
    rest.remove_prefix(end);
  }
  tail_ = rest;
}

size_t ProgressRow::FieldText(int i, int32_t value, char* out) const {
  char digits[kFieldTextSize];
  auto length =
      static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
  size_t pad = 0;
  if (length > fields_[i].width) {
    *out++ = '%';
  } else {
    pad = fields_[i].width - length;
    std::fill(out, out + pad, kBlank);
  }
  std::copy(digits, digits + length, out + pad);
  return length > fields_[i].width ? length + 1 : fields_[i].width;
}

std::string_view ProgressRow::Format(int32_t processed, int32_t trimmed, int32_t tabbed) {
  const int32_t values[kFields] = {processed, trimmed, tabbed};
  row_.clear();
  for (int i = 0; i < kFields; ++i) {
    char text[kFieldTextSize];
    row_ += fields_[i].before;
    row_.append(text, FieldText(i, values[i], text));
  }
  row_ += tail_;
  return row_;
}

void ProgressRow::ShowWhole(const int32_t* values) {
  shown_ = Format(values[0], values[1], values[2]);
  MoveCursor(kRow, 1);
  WriteText(shown_, true);
  size_t start = 0;
  char text[kFieldTextSize];
  for (int i = 0; i < kFields; ++i) {
    Field& field = fields_[i];
    start += field.before.size();
    field.value = values[i];
    field.start = start;
    field.length = FieldText(i, values[i], text);
    field.last = start + field.length - 1;
    start += field.length;
  }
  is_shown_ = true;
}

bool ProgressRow::CountUp(const int32_t* values) {
  size_t low = shown_.size();
  size_t high = 0;
  for (int i = 0; i < kFields; ++i) {
    Field& field = fields_[i];
    int64_t step = static_cast<int64_t>(values[i]) - field.value;
    if (step == 0) continue;
    if (step != 1) return false;
    // Nines roll over to zeros; the digit before them goes one up, or a
    // blank before them becomes "1". A field of nines alone, or one whose
    // nines follow its "%", grows.
    size_t last = field.start + field.length - 1;
    size_t at = last;
    while (at > field.start && shown_[at] == '9') --at;
    char& c = shown_[at];
    if (c == kBlank)
      c = '1';
    else if (c >= '0' && c <= '8')
      ++c;
    else
      return false;
    for (size_t d = at + 1; d <= last; ++d) shown_[d] = '0';
    field.value = values[i];
    low = std::min(low, at);
    high = last;
  }
  if (low <= high)
    WriteAt(kRow, static_cast<int>(low) + 1,
            std::string_view(shown_).substr(low, high - low + 1));
  return true;
}

void ProgressRow::ShowChanged(const int32_t* values) {
  // A count the odometer could not take may have changed shown_ for the
  // fields before it: the whole row then puts screen and shown_ right.
  if (!is_shown_ || !CountUp(values)) {
    ShowWhole(values);
    return;
  }
  // Where writing the row and a line break leaves the cursor; usually it
  // stands there still from the last row.
  if (console_.row() != kRowAfter || console_.col() != 1) MoveCursor(kRowAfter, 1);
}

// The usual line's change: each count
// the same or one up, only the first count's last digit rolling over (into
// a tens digit below 9, or the blank before the number). The digits are
// worked out before anything is written, so they stay in registers, and
// the cursor is put back where the row's line break leaves it. False, with
// nothing changed, for any other change.
bool ProgressRow::StepLastDigits(const int32_t* values) {
  const int64_t step0 = static_cast<int64_t>(values[0]) - fields_[0].value;
  const int64_t step1 = static_cast<int64_t>(values[1]) - fields_[1].value;
  const int64_t step2 = static_cast<int64_t>(values[2]) - fields_[2].value;
  if (((step0 | step1 | step2) & ~int64_t{1}) != 0) return false;
  char* text = shown_.data();
  const size_t last0 = fields_[0].last;
  const size_t last1 = fields_[1].last;
  const size_t last2 = fields_[2].last;
  char d0 = static_cast<char>(text[last0] + step0);
  const char d1 = static_cast<char>(text[last1] + step1);
  const char d2 = static_cast<char>(text[last2] + step2);
  if ((d1 > '9') | (d2 > '9')) return false;
  if (d0 > '9') {
    // The first count (the lines, one more each time) carries into its
    // tens digit every tenth line: a tens digit below 9, or the blank
    // before the number, takes it here.
    char& tens = text[last0 - 1];
    if (tens == ' ')
      tens = '1';
    else if (tens >= '0' && tens <= '8')
      ++tens;
    else
      return false;
    d0 = '0';
    console_.PutCell(kRow, static_cast<int>(last0), static_cast<uint8_t>(tens));
  }
  fields_[0].value = values[0];
  fields_[1].value = values[1];
  fields_[2].value = values[2];
  text[last0] = d0;
  text[last1] = d1;
  text[last2] = d2;
  console_.PutCell(kRow, static_cast<int>(last0) + 1, static_cast<uint8_t>(d0));
  if (step1 != 0) console_.PutCell(kRow, static_cast<int>(last1) + 1, static_cast<uint8_t>(d1));
  if (step2 != 0) console_.PutCell(kRow, static_cast<int>(last2) + 1, static_cast<uint8_t>(d2));
  if (console_.row() != kRowAfter || console_.col() != 1) MoveCursor(kRowAfter, 1);
  if (++rows_unpresented_ == kRowsPerPresentCheck) {
    rows_unpresented_ = 0;
    PresentWhenDue();
  }
  return true;
}

void ProgressRow::Show(int32_t processed, int32_t trimmed, int32_t tabbed) {
  const int32_t values[kFields] = {processed, trimmed, tabbed};
  if (!is_shown_ || !StepLastDigits(values)) ShowChanged(values);
}
