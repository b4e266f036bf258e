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
/// break, leaving the console as WriteFormatted would. The text is made with
/// no allocation once it has grown, and only the characters that differ from
/// the previous call are written, so a count for every line of a file of
/// millions of lines costs little.
class ProgressRow {
 public:
  void Show(int32_t processed, int32_t trimmed, int32_t tabbed);
  /// The row's text for these counts, as WriteFormatted makes it (a count too
  /// wide for its field is written whole after a "%").
  std::string_view Format(int32_t processed, int32_t trimmed, int32_t tabbed);

 private:
  Text next_;
  Text shown_;
};

#endif  // QX_DOCS_NORMALISER_H
