// The normaliser's progress row: three running counts on row 3, written as
// WriteFormatted would write them.
#ifndef QX_DOCS_PROGRESS_ROW_H
#define QX_DOCS_PROGRESS_ROW_H

#include <cstdint>
#include <string>
#include <string_view>

#include "core/menu_state.h"
#include "host/console.h"

/// The progress row's format, on row 3.
inline constexpr std::string_view kProgressFormat =
    "###### Lines Processed, ##### Lines trimmed, ##### Lines tabbed";

/// Writes the three counts on row 3 through kProgressFormat, then a line
/// break, leaving the console as WriteFormatted would. After the first row
/// only the cells that change are written: counts that are each one up or
/// the same change their digits in place, as an odometer does, so a count
/// for every line of a file of millions of lines costs a few cells each.
/// Any other change (a count that jumps, or outgrows its field) writes the
/// whole row again.
class ProgressRow {
 public:
  ProgressRow();
  void Show(int32_t processed, int32_t trimmed, int32_t tabbed) {
    const int32_t values[kFields] = {processed, trimmed, tabbed};
    if (!is_shown_ || !StepLastDigits(values)) ShowChanged(values);
  }
  /// The row's text for these counts, as WriteFormatted makes it (a count too
  /// wide for its field is written whole after a "%").
  std::string_view Format(int32_t processed, int32_t trimmed, int32_t tabbed);

 private:
  static constexpr int kFields = 3;
  static constexpr int kRow = 3;
  static constexpr int kRowAfter = kRow + 1;  // the cursor's row after it
  // The console is given its chance to show the row every so many rows, not
  // after each: a call for every line would cost more than the row.
  static constexpr unsigned kRowsPerPresentCheck = 16;
  // Room for "%" and the digits of any 32-bit count.
  static constexpr size_t kFieldTextSize = 16;
  struct Field {
    std::string_view before;  // the text before the field
    size_t width = 0;         // the run of "#"
    // As shown: the count, and where its text starts in shown_ and how long
    // it is.
    int32_t value = 0;
    size_t start = 0;
    size_t length = 0;
    size_t last = 0;  // start + length - 1: the last digit
  };
  // Field i's text for `value` into `out`; returns its length.
  size_t FieldText(int i, int32_t value, char* out) const;
  // The whole row written afresh, the fields' places kept.
  void ShowWhole(const int32_t* values);
  // The odometer: true, with the changed cells written, when every count is
  // its field's count or one more and no field's text grows; false, with
  // nothing written, otherwise.
  bool CountUp(const int32_t* values);
  // Any change but the usual one.
  void ShowChanged(const int32_t* values);
  // The usual line's change, inline in the normaliser's loop: each count
  // the same or one up, only the first count's last digit rolling over (into
  // a tens digit below 9, or the blank before the number). The digits are
  // worked out before anything is written, so they stay in registers, and
  // the cursor is put back where the row's line break leaves it. False, with
  // nothing changed, for any other change.
  bool StepLastDigits(const int32_t* values) {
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

  ConsoleModel& console_;
  Field fields_[kFields];
  std::string_view tail_;  // the text after the last field
  Text row_;               // Format's result
  Text shown_;             // the row as it stands on the screen
  bool is_shown_ = false;  // a row has been written
  unsigned rows_unpresented_ = 0;
};

#endif  // QX_DOCS_PROGRESS_ROW_H
