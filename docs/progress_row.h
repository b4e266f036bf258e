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
  void Show(int32_t processed, int32_t trimmed, int32_t tabbed);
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
  // The usual line's change: each count the same or one up. False, with
  // nothing changed, for any other change.
  bool StepLastDigits(const int32_t* values);

  ConsoleModel& console_;
  Field fields_[kFields];
  std::string_view tail_;  // the text after the last field
  Text row_;               // Format's result
  Text shown_;             // the row as it stands on the screen
  bool is_shown_ = false;  // a row has been written
  unsigned rows_unpresented_ = 0;
};

#endif  // QX_DOCS_PROGRESS_ROW_H
