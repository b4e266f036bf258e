// The parts of NormaliseDocumentation (docs/documentation.h) that work on one
// line or one progress row, so they can be tested on their own.
#ifndef QX_DOCS_NORMALISER_H
#define QX_DOCS_NORMALISER_H

#include <cstdint>
#include <string_view>

#include "core/menu_state.h"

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
/// the result.
LineChanges NormaliseView(std::string_view* line, Text* scratch);

/// NormaliseDocumentation, with the index built in the same pass when
/// `index` is not null: index->Start() once the message is shown, then every
/// line handed to index->Take as it is written, index->Finish() after the
/// last. The new file is never read back, so building the index costs no
/// second read of it.
void NormaliseAndIndex(IndexBuilder* index);

/// Writes the three counts on row 3 through kProgressFormat, then a line
/// break, leaving the console as WriteFormatted would. After the first row
/// only the cells that changed are written (the whole row again when a
/// field's width changes): a count one up changes its digits in place, as an
/// odometer does, so a count for every line of a file of millions of lines
/// costs a cell or two each.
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
    // As shown: the count, its text and the column where that starts.
    int32_t value = 0;
    size_t length = 0;
    char text[kFieldTextSize] = {};
    int column = 0;
  };
  // Field i's text for `value` into `out`; returns its length.
  size_t FieldText(int i, int32_t value, char* out) const;
  // The whole row written afresh, the fields' texts and places kept.
  void ShowWhole(const int32_t* values);
  // The field's text one count up, in place, when that keeps its length;
  // *first is where the first changed character is. False, with nothing
  // changed, when the text would grow.
  static bool CountUp(Field* field, size_t* first);

  Field fields_[kFields];
  std::string_view tail_;  // the text after the last field
  Text row_;
  bool shown_ = false;  // a row has been written
};

#endif  // QX_DOCS_NORMALISER_H
