// The parts of NormaliseDocumentation (docs/documentation.h) that work on one
// line or one progress row, so they can be tested on their own.
#ifndef QX_DOCS_NORMALISER_H
#define QX_DOCS_NORMALISER_H

#include <cstdint>
#include <string_view>

#include "core/menu_state.h"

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

/// Writes the three counts on row 3 through kProgressFormat, then a line
/// break, leaving the console as WriteFormatted would. After the first row
/// only the fields whose count changed are written (the whole row again when
/// a field's width changes), so a count for every line of a file of millions
/// of lines costs little.
class ProgressRow {
 public:
  ProgressRow();
  void Show(int32_t processed, int32_t trimmed, int32_t tabbed);
  /// The row's text for these counts, as WriteFormatted makes it (a count too
  /// wide for its field is written whole after a "%").
  std::string_view Format(int32_t processed, int32_t trimmed, int32_t tabbed);

 private:
  static constexpr int kFields = 3;
  // Room for "%" and the digits of any 32-bit count.
  static constexpr size_t kFieldTextSize = 16;
  struct Field {
    std::string_view before;  // the text before the field
    size_t width = 0;         // the run of "#"
  };
  // Field i's text for `value` into `out`; returns its length.
  size_t FieldText(int i, int32_t value, char* out) const;

  Field fields_[kFields];
  std::string_view tail_;  // the text after the last field
  Text row_;
  bool shown_ = false;  // a row has been written
  int32_t shown_values_[kFields] = {};
  size_t shown_lengths_[kFields] = {};
};

#endif  // QX_DOCS_NORMALISER_H
