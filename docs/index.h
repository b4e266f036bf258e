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
/// A build cut off between the normaliser's two renames (DocFile missing, its
/// backup and temporary file there) is taken up first: the backup goes back
/// under DocFile's name and the index is built again.
///
/// When DocFile cannot be opened, DocAvailable is 0, the index stays empty,
/// nothing is shown and DocLines line 0 holds the "NO DOCUMENTATION FILE
/// EXISTS" text. Any later file failure ends the process (ExitWithError).
void OpenDocumentation();

#endif  // QX_DOCS_INDEX_H
