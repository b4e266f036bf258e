// MenuState: the one global record through which every procedure of the menu
// communicates. It has static lifetime and starts zero-filled: every integer
// 0, every text empty. Integers are 16-bit signed; a flag holds -1 for true
// and 0 for false; a text is a byte string.
#ifndef QX_CORE_MENU_STATE_H
#define QX_CORE_MENU_STATE_H

#include <cstdint>
#include <string>

/// A text: a byte string of 0 to 32,767 single-byte characters.
using Text = std::string;

inline constexpr int kGridRows = 21;
inline constexpr int kGridCols = 8;
inline constexpr int kDocLineCount = 1001;
/// Fills the cells of the last row in use that hold no program.
inline constexpr char kFillerCell[] = "--------  ";
/// Flag values.
inline constexpr int16_t kTrue = -1;
inline constexpr int16_t kFalse = 0;

struct MenuState {
  /// The listed directory, with drive and trailing "\" (C:\TOOLS\). Written
  /// by ScanPrograms; read by LaunchProgram.
  Text ProgramDir;
  /// The cells: a program's base name padded to 10 characters, or
  /// kFillerCell; rows after LastRow stay empty. Written by ScanPrograms.
  Text Grid[kGridRows][kGridCols];
  /// Row highlighted before the key being handled. Key loop; DrawMenu sets 0.
  int16_t PrevRow;
  /// Highlighted row, 0..LastRow. Key loop, DrawMenu; ScanPrograms fills with it.
  int16_t CursorRow;
  /// Last grid row in use, 0..20. Written by ScanPrograms.
  int16_t LastRow;
  /// Column highlighted before the key being handled. Key loop; DrawMenu sets 0.
  int16_t PrevCol;
  /// Highlighted column, 0..7. Key loop, DrawMenu; ScanPrograms fills with it.
  int16_t CursorCol;
  /// Path of the documentation file. Written by ScanPrograms.
  Text DocFile;
  /// -1 when the documentation file was opened. Written by OpenDocumentation.
  int16_t DocAvailable;
  /// Help page the key loop last had drawn. Key loop only.
  int16_t ShownPage;
  /// Help page requested, 0-based, never below 0. Key loop only.
  int16_t HelpPage;
  /// Documentation rows per page, 22 - LastRow; 0 until a program is placed.
  /// Written by ScanPrograms.
  int16_t PageLines;
  /// The highlighted program's documentation, one line per element. Written
  /// by LoadProgramDoc and OpenDocumentation's failure path.
  Text DocLines[kDocLineCount];
  /// Index: byte offsets as decimal text, 10 characters per entry. Written by
  /// OpenDocumentation.
  Text IndexOffsets;
  /// Index: program names, 10 characters per entry. Written by
  /// OpenDocumentation.
  Text IndexNames;
  /// -1 when the command line held "/R". Written by ScanPrograms.
  int16_t RebuildIndex;
  /// Prefix of QX.BAT and QX_PGM, from QXPATH, default "C:\UTILS\". Written
  /// at start-up; read by LaunchProgram.
  Text HomeDir;
  /// Shown on the status line in place of the key help until the first key:
  /// why the folder listed is not the one asked for. Written by ScanPrograms;
  /// cleared by the key loop.
  Text StatusNotice;
};

/// The menu's state. Tests reset it with ResetMenuState.
extern MenuState Menu;

/// Back to the zero-filled record of process start. For tests and
/// benchmarks, which start each case afresh.
void ResetMenuState();

#endif  // QX_CORE_MENU_STATE_H
