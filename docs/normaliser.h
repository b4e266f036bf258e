// The normaliser: NormaliseDocumentation rewrites the documentation file
// clean, and the parts of it that work on one line, so they can be tested
// on their own. Its progress row is docs/progress_row.h.
#ifndef QX_DOCS_NORMALISER_H
#define QX_DOCS_NORMALISER_H

#include <cstdint>
#include <string_view>

#include "core/menu_state.h"

/// Rewrites DocFile without control codes, trailing blanks or old trailer
/// lines (the text after a trailer stays), leading blanks as tabs, the
/// previous version kept as ".BAK". Shows what it does on the cursor's row
/// and the running counts on row 3. DocFile must be closed; both files are
/// closed on return.
///
/// The new text goes to a scratch file of the menu's own first, and takes
/// DocFile's place (under DocFile's host name) only when it is whole. The
/// previous file becomes the backup, unless a backup exists and the previous
/// file holds no text the new one lacks (it was normalised already): then
/// the backup, which may hold the user's bytes from before, stays. Any
/// failure leaves DocFile and its backup as they were and ends the process
/// with the error and the file it concerns; a read-only backup gives "File
/// already exists". A DocFile that cannot be written (read-only) ends the
/// process before anything is written.
void NormaliseDocumentation();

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
/// the result. The pass over the file takes the same steps on its lines.
/// Public for its tests, which call it on its own.
LineChanges NormaliseView(std::string_view* line, Text* scratch);

#endif  // QX_DOCS_NORMALISER_H
