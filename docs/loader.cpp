// LoadProgramDoc: the highlighted program's documentation read from the
// offset its index entry gives, then the first help page drawn.
#include "docs/loader.h"

#include "core/menu_state.h"
#include "docs/doc_format.h"
#include "host/console.h"
#include "host/cp437.h"
#include "host/dos_channels.h"
#include "host/dos_error.h"
#include "host/process.h"
#include "screen/menu_screen.h"

namespace {

// The end line stands two lines after the last line read.
constexpr int kEndLineGap = 2;

// What the documentation area says for the empty cell of a folder without
// programs: why the grid is empty, and how a program of the host takes part.
// The folder itself stands on the line that is empty here.
constexpr std::string_view kEmptyFolderText[] = {
    " * * * * * * * * * * * * NO PROGRAMS IN THIS FOLDER * * * * * * * * * * * *",
    "",
    " The menu lists the files of a folder named NAME.COM, NAME.EXE or NAME.BAT,",
    " and this folder has none:",
    "",
    "",
    " A Linux program or script takes part under such a name, with its run bit",
    " set; in this folder, for instance:",
    "     ln -s /usr/bin/htop HTOP.EXE",
    "     cp ~/bin/backup.sh BACKUP.EXE && chmod +x BACKUP.EXE",
    " A script whose first line begins #! may also be named BACKUP.BAT (with its",
    " run bit set); any other .BAT file is run as a DOS batch file.",
    "",
    " Esc leaves the menu; qx FOLDER lists another folder.",
};
constexpr int kEmptyFolderDirLine = 4;
constexpr char kIndent[] = "     ";

// DocLines for the empty cell: kEmptyFolderText with ProgramDir in it.
void FillEmptyFolderText() {
  int64_t held = 0;
  int n = 0;
  for (std::string_view line : kEmptyFolderText) {
    Text& doc_line = Menu.DocLines[n];
    doc_line = n == kEmptyFolderDirLine ? kIndent + Menu.ProgramDir : Text(line);
    held += static_cast<int64_t>(doc_line.size());
    ++n;
  }
  ReportTextStorage(held);
}

int32_t DocFileSize() {
  int32_t size = 0;
  CheckOrExit(FileSize(kDocChannel, &size), Menu.DocFile);
  return size;
}

// Reads the program's lines from byte `offset` (counted from 0) into
// DocLines; returns how many were kept. `held` counts their characters.
int ReadLinesFrom(int64_t offset, int64_t* held) {
  CheckOrExit(SetPosition(kDocChannel, static_cast<int32_t>(offset + 1)), Menu.DocFile);
  int n = 0;
  // Whether the text is UTF-8, decided on each line as it is read.
  bool utf8 = true;
  bool beyond_ascii = false;
  while (!AtEnd(kDocChannel) && n < kMaxDocLines && FreeTextStorage() >= kMinFreeTextStorage) {
    Text& line = Menu.DocLines[n];
    CheckOrExit(ReadLine(kDocChannel, &line), Menu.DocFile);
    if (line.starts_with(kDirectiveStart)) {
      line.clear();
      break;
    }
    utf8 = utf8 && IsUtf8Line(line, &beyond_ascii);
    *held += static_cast<int64_t>(line.size());
    ReportTextStorage(*held);
    ++n;
  }
  DocLinesDecided(utf8 && beyond_ascii);
  return n;
}

}  // namespace

void ShowLoadingMessage() {
  SetColours(0, 7);
  MoveCursor(Menu.LastRow + 3, 1);
  WriteText(kLoadingMessage, true);
}

void ReadProgramDoc() {
  ClearDocLines();
  const Text& cell = Menu.Grid[Menu.CursorRow][Menu.CursorCol];
  // Only a folder without programs has an empty cell to highlight.
  if (cell.empty()) {
    FillEmptyFolderText();
    return;
  }
  int64_t entry = FindEntry(Menu.IndexNames, cell);
  if (entry < 0) {
    Menu.DocLines[0] = kNoDocumentation;
    ReportTextStorage(static_cast<int64_t>(kNoDocumentation.size()));
    return;
  }
  // An offset that is not a number, or that is not before the end of the
  // file, has nothing to read: the end line alone.
  int64_t offset = 0;
  int64_t held = 0;
  int n = 0;
  if (OffsetOfEntry(Menu.IndexOffsets, entry, &offset) && offset < DocFileSize())
    n = ReadLinesFrom(offset, &held);
  Menu.DocLines[n + kEndLineGap] = kEndOfDocumentation;
  ReportTextStorage(held + static_cast<int64_t>(kEndOfDocumentation.size()));
}

void LoadProgramDoc() {
  ShowLoadingMessage();
  ReadProgramDoc();
  ShowHelpPage();
}
