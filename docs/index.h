// The documentation index: OpenDocumentation takes it from the file's
// trailer or builds it.
//
// IndexBuilder is the index of the build road, made while the normaliser
// writes the new file: every line it writes is handed over as it is written,
// so the new file is never read back for its markers.
//
// The offsets and the screen are those of indexing the written file on a
// second pass: the offset of a marker is the running sum of length + 2 of the
// lines written up to and including it; markers count until the first
// "@@@\EOD" line; "Building Index, Please Wait" stands on row 4, each
// marker's name entry at column 30 of that row and its offset entry in the
// next zone (column 43), and the cursor ends on row 5, column 1.
#ifndef QX_DOCS_INDEX_H
#define QX_DOCS_INDEX_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "docs/doc_format.h"

/// Opens DocFile, takes the index from its trailer or builds it (through
/// NormaliseDocumentation) and leaves the file open for reading. Sets
/// DocAvailable, IndexNames and IndexOffsets; clears DocLines.
///
/// With a valid trailer and RebuildIndex 0 it prints "Reading Index" at the
/// cursor. Otherwise (RebuildIndex -1, a file under 2,004 bytes, a damaged
/// trailer, bytes after it) it normalises the file, prints "Building Index,
/// Please Wait" on row 4 and each marker's entries on row 4 from column 30,
/// and appends a trailer of the first 99 entries; IndexNames and
/// IndexOffsets keep all of them for this run. With more than 99 it adds an
/// end notice (AddEndNotice): how many markers there are and the name of the
/// first one the trailer leaves out.
///
/// A build cut off between the normaliser's two renames (DocFile missing, its
/// backup and temporary file there) is taken up first: the backup goes back
/// under DocFile's name and the index is built again.
///
/// When DocFile cannot be opened, DocAvailable is 0, the index stays empty,
/// nothing is shown and DocLines line 0 holds the "NO DOCUMENTATION FILE
/// EXISTS" text. Any later file failure ends the process (ExitWithError).
void OpenDocumentation();

class IndexBuilder {
 public:
  /// Empties IndexNames and IndexOffsets and prints "Building Index, Please
  /// Wait" on row 4, then a line break.
  void Start();
  /// The next line of the new file, as written without its CR LF. Inline,
  /// as TakeText: called for every line the normaliser writes.
  void Take(std::string_view line) {
    if (stopped_) return;
    offset_ += static_cast<int64_t>(line.size()) + 2;
    // Only a line that begins "@@@" is a marker or a directive.
    if (!line.empty() && line[0] == kMarkerStart[0]) TakeAtLine(line);
  }
  /// The next line, known to be a text line, by its length alone.
  void TakeText(size_t length) {
    if (!stopped_) offset_ += static_cast<int64_t>(length) + 2;
  }
  /// After the last line: the cursor where the second pass would leave it.
  void Finish();

 private:
  void TakeAtLine(std::string_view line);

  // Kept in 64 bits so that it cannot wrap.
  int64_t offset_ = 0;
  bool stopped_ = false;  // "@@@\EOD" was met
};

#endif  // QX_DOCS_INDEX_H
