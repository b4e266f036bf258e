// The documentation index: OpenDocumentation takes it from the file's
// trailer or builds it (the builder is docs/index_builder.h).
#ifndef QX_DOCS_INDEX_H
#define QX_DOCS_INDEX_H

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
/// A trailer whose index no longer fits the text (an edit that kept it:
/// offsets that no longer follow their markers, a marker after the last
/// entry's) has the index built too. A build that cannot be completed (a
/// full disk) leaves the file and its backup as they were: the run goes on
/// without an index, and an end notice says why.
///
/// When DocFile cannot be opened, DocAvailable is 0, the index stays empty,
/// nothing is shown and DocLines line 0 holds the "NO DOCUMENTATION FILE
/// EXISTS" text. Any later file failure ends the process (ExitWithError).
void OpenDocumentation();

#endif  // QX_DOCS_INDEX_H
