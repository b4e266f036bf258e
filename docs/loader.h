// The loader: LoadProgramDoc reads the highlighted program's documentation,
// in two steps before it hands over to ShowHelpPage, each declared here so
// it can be tested without the help page drawn over its result.
#ifndef QX_DOCS_LOADER_H
#define QX_DOCS_LOADER_H

#include <string_view>

/// Shown on row LastRow + 3 while a program's documentation is read.
inline constexpr std::string_view kLoadingMessage =
    " * * * * * * * * LOADING DOCUMENTATION FROM DISK, PLEASE WAIT * * * * * * * * *";
/// Two lines after a program's last documentation line.
inline constexpr std::string_view kEndOfDocumentation =
    "      **************** END OF DOCUMENTATION *****************";
/// Line 0 for a cell that has no index entry.
inline constexpr std::string_view kNoDocumentation =
    " * * * * * * * * * * NO DOCUMENTATION ON THIS PROGRAM * * * * * * * * * *  ";
/// The most documentation lines read for one program (lines 0 to 997), so
/// the end line always fits at line 1000 at the latest.
inline constexpr int kMaxDocLines = 998;
/// Reading stops when less than this much text storage is free.
inline constexpr int kMinFreeTextStorage = 1000;

/// Fills DocLines with the highlighted program's documentation, then calls
/// ShowHelpPage (the steps below). Leaves the colours 0 on 7.
void LoadProgramDoc();

/// Colours 0 on 7, then the loading message on row LastRow + 3, column 1,
/// and a line break.
void ShowLoadingMessage();

/// Fills DocLines for the highlighted cell: its first exact index entry's
/// lines from the entry's offset up to the next directive line (emptied),
/// the end of the file, 998 lines or less than 1,000 bytes of free text
/// storage, whichever comes first; then the end line two lines further on.
/// A cell without an entry gets kNoDocumentation as line 0. The empty cell
/// of a folder without programs gets a text that says why the grid is empty
/// (the menu lists .COM, .EXE and .BAT files; ProgramDir has none) and how a
/// host program or script takes part (a name such as BACKUP.EXE and its run
/// bit). An offset that is
/// not a number, or is not before the end of the file, reads no line. Reports
/// the text held with SetTextStorageInUse.
void ReadProgramDoc();

#endif  // QX_DOCS_LOADER_H
