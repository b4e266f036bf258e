// The index of the build road, made while the normaliser writes the new
// file: every line it writes is handed over as it is written, so the new file
// is never read back for its markers. Only docs/index.cpp (which defines the
// builder's other members) and docs/normaliser.cpp (which runs the pass)
// include this header.
//
// The offsets and the screen are those of indexing the written file on a
// second pass: the offset of a marker is the running sum of length + 2 of the
// lines written up to and including it; markers count until the first
// "@@@\EOD" line; "Building Index, Please Wait" stands on row 4, each
// marker's name entry at column 30 of that row and its offset entry in the
// next zone (column 43), and the cursor ends on row 5, column 1.
#ifndef QX_DOCS_INDEX_BUILDER_H
#define QX_DOCS_INDEX_BUILDER_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "docs/doc_format.h"
#include "host/dos_error.h"

class IndexBuilder {
 public:
  /// Empties IndexNames and IndexOffsets and prints "Building Index, Please
  /// Wait" on row 4, then a line break.
  void Start();
  /// The next line of the new file, as written without its CR LF.
  // Inline, as TakeText: they run for every line the normaliser writes, and
  // kept out of line the index build measured slower (make bench).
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

/// How a rewrite of the documentation file ended.
struct BuildResult {
  DosError error = DosError::kNone;  // kNone: the new file is in place
  Text file;                         // the file a failure concerns
  bool backup_made = false;          // the previous file is now the backup
};

/// NormaliseDocumentation (docs/normaliser.h) with the index built in the
/// same pass: index->Start() once the message is shown, then every line
/// handed to index->Take as it is written, index->Finish() after the last,
/// and the trailer of IndexNames and IndexOffsets written into the new file
/// before it takes its place. The new file is never read back, so building
/// the index costs no second read of it. A refusal before anything is
/// written (a read-only file or folder) ends the process; any later failure
/// (a full disk) is returned, the documentation file and its backup as they
/// were and no file left beside them.
BuildResult NormaliseAndIndex(IndexBuilder* index);

#endif  // QX_DOCS_INDEX_BUILDER_H
