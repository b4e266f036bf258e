// The documentation file: its index, the normaliser and the loader.
#ifndef QX_DOCS_DOCUMENTATION_H
#define QX_DOCS_DOCUMENTATION_H

/// Channel of the documentation file.
inline constexpr int kDocChannel = 2;
/// Channel of its backup while the normaliser reads it.
inline constexpr int kBackupChannel = 3;

/// Opens DocFile, takes the index from its trailer or builds it (through
/// NormaliseDocumentation) and leaves the file open for reading. Sets
/// DocAvailable, IndexNames and IndexOffsets; clears DocLines.
void OpenDocumentation();

/// Rewrites DocFile without control codes, trailing blanks or its old
/// trailer, leading blanks as tabs, the previous version kept as ".BAK".
void NormaliseDocumentation();

/// Fills DocLines with the highlighted program's documentation, then calls
/// ShowHelpPage.
void LoadProgramDoc();

#endif  // QX_DOCS_DOCUMENTATION_H
