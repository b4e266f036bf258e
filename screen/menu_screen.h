// The menu screen: grid, highlight, rule, status line and help pages.
#ifndef QX_SCREEN_MENU_SCREEN_H
#define QX_SCREEN_MENU_SCREEN_H

#include <cstdint>

/// Clears the screen, draws the grid, the rule and the status line, sets the
/// cursor fields to 0 and highlights cell (0, 0) through MoveHighlight.
void DrawMenu();

/// Writes row 25 in 7 on 0 over all 80 columns: StatusNotice when there is
/// one, else the key help. Keeps the colours in force; leaves the cursor at
/// row 1, column 1.
void ShowStatusLine();

/// Removes the highlight from (PrevRow, PrevCol), highlights (CursorRow,
/// CursorCol), then LoadProgramDoc, which ends with ShowHelpPage.
void MoveHighlight();

/// Draws page HelpPage of DocLines on rows LastRow + 3 to 24; leaves the
/// cursor at row 1, column 1.
void ShowHelpPage();

/// The grid cell drawn at screen row `row`, column `col` (from 1): true, with
/// the cell in *grid_row and *grid_col, on the rows in use (0 to LastRow);
/// false elsewhere (the rule, the documentation, the status line).
bool GridCellAt(int row, int col, int16_t* grid_row, int16_t* grid_col);

#endif  // QX_SCREEN_MENU_SCREEN_H
