// The documentation file: its index, the normaliser and the loader. The
// file's format is in docs/doc_format.h.
#ifndef QX_DOCS_DOCUMENTATION_H
#define QX_DOCS_DOCUMENTATION_H

/// Channel of the documentation file.
inline constexpr int kDocChannel = 2;
/// Channel of its backup while the normaliser reads it.
inline constexpr int kBackupChannel = 3;

/// Opens DocFile, takes the index from its trailer or builds it (through
/// NormaliseDocumentation) and leaves the file open for reading. Sets
/// DocAvailable, IndexNames and IndexOffsets; clears DocLines.
///
/// With a valid trailer and RebuildIndex 0 it prints "Reading Index" at the
/// cursor. Otherwise (RebuildIndex -1, a file under 2,004 bytes, a damaged
/// trailer, bytes after it) it normalises the file, prints "Building Index,
/// Please Wait" on row 4 and each marker's entries on row 4 from column 30,
/// and appends a trailer of the first 99 entries; IndexNames and
/// IndexOffsets keep all of them for this run.
///
/// A build cut off between the normaliser's two renames (DocFile missing, its
/// backup and temporary file there) is taken up first: the backup goes back
/// under DocFile's name and the index is built again.
///
/// When DocFile cannot be opened, DocAvailable is 0, the index stays empty,
/// nothing is shown and DocLines line 0 holds the "NO DOCUMENTATION FILE
/// EXISTS" text. Any later file failure ends the process (ExitWithError).
void OpenDocumentation();

/// Rewrites DocFile without control codes, trailing blanks or its old
/// trailer, leading blanks as tabs, the previous version kept as ".BAK".
/// Shows what it does on the cursor's row and the running counts on row 3.
/// DocFile must be closed; both files are closed on return.
///
/// The new text goes to a temporary file (extension ".$$$") first; the old
/// backup is deleted (a failure ignored) and the files renamed only when it
/// is whole. Any failure removes the temporary file, leaves DocFile as it was
/// and ends the process with the error and the file it concerns; a backup
/// that cannot be deleted gives "File already exists". A DocFile that cannot
/// be written (read-only) ends the process before anything is written.
void NormaliseDocumentation();

/// Fills DocLines with the highlighted program's documentation, then calls
/// ShowHelpPage (docs/loader.h has the steps). Leaves the colours 0 on 7.
void LoadProgramDoc();

#endif  // QX_DOCS_DOCUMENTATION_H
