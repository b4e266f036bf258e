// The parts of NormaliseDocumentation (docs/documentation.h) that work on one
// line or one progress row, so they can be tested on their own.
#ifndef QX_DOCS_NORMALISER_H
#define QX_DOCS_NORMALISER_H

#include <cstdint>
#include <string_view>

#include "core/menu_state.h"
#include "host/console.h"

class IndexBuilder;

/// The progress row's format, on row 3.
inline constexpr std::string_view kProgressFormat =
    "###### Lines Processed, ##### Lines trimmed, ##### Lines tabbed";

/// What NormaliseLine changed.
struct LineChanges {
  bool trimmed = false;  // the line lost trailing blanks
  bool tabbed = false;   // at least one group of eight leading blanks became a tab
};

/// Cleans one line, in this order: every character 1 to 31 except tab becomes
/// a blank; trailing blanks (32 only) go; then each group of eight leading
/// blanks becomes a tab, stopping at the first group that is not eight
/// blanks (20 blanks give two tabs and four blanks; a leading tab stops it).
LineChanges NormaliseLine(Text* line);

/// NormaliseLine on a line that is a view: the usual line (no control code,
/// fewer than eight leading blanks) only loses its trailing blanks from the
/// view; any other is copied into *scratch, cleaned there, and *line views
/// the result. `plain` says the line is known to hold no byte below 32, so
/// it is not looked through for control codes.
LineChanges NormaliseView(std::string_view* line, Text* scratch, bool plain = false);

/// NormaliseDocumentation, with the index built in the same pass when
/// `index` is not null: index->Start() once the message is shown, then every
/// line handed to index->Take as it is written, index->Finish() after the
/// last. The new file is never read back, so building the index costs no
/// second read of it.
void NormaliseAndIndex(IndexBuilder* index);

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
  // a tens digit below 9, or the blank before the number). Which counts
  // moved is as good as random from line to line, so the digits are worked
  // out without a branch on it, and everything is read before anything is
  // written, so it stays in registers. False, with nothing changed, for any
  // other change.
  bool StepLastDigits(const int32_t* values) {
    int64_t steps[kFields];
    size_t lasts[kFields];
    char digits[kFields];
    int64_t other = 0;
    for (int i = 0; i < kFields; ++i) {
      steps[i] = static_cast<int64_t>(values[i]) - fields_[i].value;
      lasts[i] = fields_[i].last;
      digits[i] = static_cast<char>(shown_[lasts[i]] + steps[i]);
      other |= steps[i] & ~int64_t{1};
    }
    // The first count (the lines, one more each time) carries into its
    // tens digit every tenth line: that is done here too, when the tens digit
    // is below 9 or the blank before the number.
    char* text = shown_.data();
    const size_t tens_at = lasts[0] - 1;
    const char tens = text[tens_at];
    const bool carry = digits[0] > '9';
    const char new_tens = !carry ? tens : tens == ' ' ? '1' : static_cast<char>(tens + 1);
    const bool grows = carry & ((tens == '9') | (tens == '%'));
    if ((other != 0) | grows | (digits[1] > '9') | (digits[2] > '9')) return false;
    if (carry) digits[0] = '0';
    for (int i = 0; i < kFields; ++i) {
      fields_[i].value = values[i];
      text[lasts[i]] = digits[i];
    }
    text[tens_at] = new_tens;
    console_.PutCell(kRow, static_cast<int>(tens_at) + 1, static_cast<uint8_t>(new_tens));
    for (int i = 0; i < kFields; ++i)
      if (steps[i] != 0)
        console_.PutCell(kRow, static_cast<int>(lasts[i]) + 1, static_cast<uint8_t>(digits[i]));
    // Where writing the row and a line break leaves the cursor; it stands
    // there still from the last row unless a marker was shown since.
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

#endif  // QX_DOCS_NORMALISER_H
