// The program directory scan: the command tail, the directory it names, the
// name of that directory's documentation file, the progress line, and the
// grid filled with the directory's programs in the order DOS returns them.
//
// Reads the command tail and the DOS current drive and directory; writes
// RebuildIndex, ProgramDir, DocFile, Grid, LastRow, PageLines, CursorRow,
// CursorCol and StatusNotice. The current drive and the starting drive's
// directory are as they were when it returns.
#include "catalogue/scan.h"

#include <string_view>

#include "catalogue/dir_search.h"
#include "core/menu_state.h"
#include "host/console.h"
#include "host/dos_error.h"
#include "host/dos_names.h"
#include "host/dos_paths.h"
#include "host/process.h"

namespace {

constexpr size_t kTailWidth = 80;
constexpr char kRebuildSwitch[] = "/R";
constexpr char kProgressText[] = "Getting Names Of Executable Programs on ";
// "." + an extension that occurs here passes: COM, EXE, BAT and their
// beginnings C, CO, E, EX, B, BA.
constexpr char kProgramExtensions[] = ".COM.EXE.BAT";
// Names holding this are never listed.
constexpr char kSkippedName[] = "BRUN";
constexpr char kRootDocSuffix[] = "-ROOT.QXD";
constexpr char kDocExtension[] = ".QXD";
constexpr int kCellWidth = 10;
constexpr int kBaseNameMax = 8;
constexpr int kGridCells = kGridRows * kGridCols;
constexpr int kDocRowsWithOneGridRow = 22;
constexpr char kNul = '\0';
constexpr size_t kNoticeWidth = 80;
constexpr char kEllipsis[] = "...";

// Where the switch "/R" stands in the tail: its first occurrence, but not
// inside a host path (a word that begins with "/" and is more than "/R"),
// where "/R" is the start of a name ("/home/me/repos"). qx hands a host
// folder that it could not turn into a DOS path (a missing one) on as typed.
size_t RebuildSwitchAt(const Text& tail) {
  for (size_t at = tail.find(kRebuildSwitch); at != Text::npos;
       at = tail.find(kRebuildSwitch, at + 1)) {
    const size_t word = at == 0 ? 0 : tail.find_last_of(' ', at - 1) + 1;
    if (tail[word] != '/') return at;
    const size_t end = tail.find(' ', at);
    if (word == at && end == at + 2) return at;
  }
  return Text::npos;
}

// The directory to list: the command tail without its first "/R",
// trimmed; and the same characters as the user typed them, to name it.
struct Argument {
  Text dos;
  Text typed;
};
Argument TakeArgument() {
  Text tail = CommandTail();
  Text typed = CommandTailAsTyped();
  tail.resize(kTailWidth, ' ');
  typed.resize(kTailWidth, ' ');
  auto at = RebuildSwitchAt(tail);
  if (at != Text::npos) {
    tail.replace(at, 2, "  ");
    typed.replace(at, 2, "  ");
    Menu.RebuildIndex = kTrue;
  } else {
    Menu.RebuildIndex = kFalse;
  }
  auto first = tail.find_first_not_of(' ');
  if (first == Text::npos) return {};
  auto length = tail.find_last_not_of(' ') - first + 1;
  return {tail.substr(first, length), typed.substr(first, length)};
}

// The current directory of the current drive with "\" in front: "\TOOLS",
// or "\" for the root.
Text CurrentDirText() {
  Text buffer(64, kNul);
  int16_t length = 0;
  dir_search::ReadCurrentDir(buffer, length);
  return "\\" + buffer.substr(0, length < 0 ? 0 : length);
}

// The last component of a directory text, up to its first ".": the walk
// from the end moves the end before every "." and stops at the first "\".
Text DirBaseName(const Text& dir) {
  size_t end = dir.size();
  size_t i = dir.size();
  while (i > 0 && dir[i - 1] != '\\') {
    if (dir[i - 1] == '.') end = i - 1;
    --i;
  }
  return dir.substr(i, end - i);
}

// The DOS path that a host path given for the directory stands for: its
// deepest part that exists, on the drive that holds it, then the rest in
// upper case; "" when it is not a host path or no drive holds any of it.
Text DosFormOfHostPath(Text host) {
  if (host.empty() || host[0] != '/') return {};
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  Text rest;
  std::string dos;
  while (HostToDosPath(host, &dos) != DosError::kNone) {
    auto slash = host.find_last_of('/');
    if (host.size() <= 1) return {};
    rest = "\\" + UpperDos(host.substr(slash + 1)) + rest;
    host = slash == 0 ? "/" : host.substr(0, slash);
  }
  if (!dos.empty() && dos.back() == '\\') dos.pop_back();
  return dos + rest;
}

// The status notice for a directory that could not be entered: what was
// asked for as the user typed it, with the DOS path of a host path beside
// it, and what is listed instead, within the status line. When it is too
// long the DOS path goes first, then the beginning of what was asked for.
Text CannotEnterNotice(const Text& typed) {
  const Text before = "Cannot enter ";
  const Text after = "; listing " + Menu.ProgramDir;
  const Text dos = DosFormOfHostPath(typed);
  Text shown = typed;
  if (!dos.empty() && before.size() + typed.size() + dos.size() + 3 + after.size() <= kNoticeWidth)
    shown += " (" + dos + ")";
  const size_t fixed = before.size() + after.size();
  if (fixed + shown.size() > kNoticeWidth && fixed + sizeof kEllipsis + 4 < kNoticeWidth)
    shown =
        kEllipsis + shown.substr(shown.size() - (kNoticeWidth - fixed - (sizeof kEllipsis - 1)));
  Text notice = before + shown + after;
  if (notice.size() > kNoticeWidth) notice.resize(kNoticeWidth);
  return notice;
}

// Resolves the argument to ProgramDir and DocFile, through the search
// family, and puts the current drive and directory back. A drive that does
// not exist, or a path that cannot be entered, is listed as the design has
// it (the drive's current directory) and said in StatusNotice.
void ResolveProgramDir(const Text& argument, const Text& typed) {
  Text saved_drive = "c:";
  dir_search::ReadCurrentDrive(saved_drive);
  Text saved_dir = CurrentDirText();

  Text target_drive = saved_drive;
  Text path = argument;
  if (argument.size() >= 2 && argument[1] == ':') {
    target_drive = argument.substr(0, 2);
    path = argument.substr(2);
  }

  int16_t result = 0;
  dir_search::SelectDrive(target_drive);
  Text selected = "c:";
  dir_search::ReadCurrentDrive(selected);
  const bool no_such_drive = selected[0] != target_drive[0];
  // A path that cannot be entered leaves the drive where it was; that
  // directory is listed instead.
  dir_search::ChangeDirectory(path + kNul, result);
  const bool not_entered = !path.empty() && result != 0;
  Text dir = CurrentDirText();
  Menu.ProgramDir = target_drive + dir;
  dir_search::SelectDrive(saved_drive);
  dir_search::ChangeDirectory(saved_dir + kNul, result);

  if (Menu.ProgramDir.size() == 3) {
    Menu.DocFile = Menu.ProgramDir + target_drive[0] + kRootDocSuffix;
  } else {
    Menu.ProgramDir += "\\";
    Menu.DocFile = Menu.ProgramDir + DirBaseName(dir) + kDocExtension;
  }

  if (no_such_drive)
    Menu.StatusNotice = "There is no drive " + target_drive + " (QX_DRIVE_" + target_drive[0] +
                        "=/some/folder makes one)";
  else if (not_entered)
    Menu.StatusNotice = CannotEnterNotice(typed);
}

// Whether a found name gets a cell: its extension passes ("." + the text
// after the first ".", or the whole name when there is none, occurs in
// ".COM.EXE.BAT"), it holds no "BRUN", and it has a "." before which stands
// its base name (a name without one has none to show).
bool GetsCell(std::string_view name) {
  auto dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view programs(kProgramExtensions);
  std::string_view extension = name.substr(dot);
  return programs.find(extension) != std::string_view::npos &&
         name.find(kSkippedName) == std::string_view::npos;
}

// One found entry: a program gets the next free cell; past the last cell
// nothing more is placed.
void Examine(int& placed) {
  Text name(12, ' ');
  int16_t length = 0;
  dir_search::ReadFoundName(name, length);
  name.resize(length < 0 ? 0 : length);
  if (!GetsCell(name) || placed >= kGridCells) return;

  auto dot = name.find('.');
  Menu.CursorRow = static_cast<int16_t>(placed / kGridCols);
  Menu.CursorCol = static_cast<int16_t>(placed % kGridCols);
  Menu.LastRow = Menu.CursorRow;
  Menu.PageLines = static_cast<int16_t>(kDocRowsWithOneGridRow - Menu.LastRow);
  Text cell = name.substr(0, dot < kBaseNameMax ? dot : kBaseNameMax);
  cell.resize(kCellWidth, ' ');
  Menu.Grid[Menu.CursorRow][Menu.CursorCol] = cell;
  ++placed;
}

}  // namespace

void ScanPrograms() {
  Argument argument = TakeArgument();
  ResolveProgramDir(argument.dos, argument.typed);

  WriteText(kProgressText);
  WriteText(Menu.ProgramDir, true);
  // The search writes nothing on the screen, so nothing would show the line
  // while a large folder is read: it is shown now, before the search.
  PresentConsole();

  // Only the entries that get a cell are returned, and the search ends with
  // the last cell: a folder of many files costs what the grid shows.
  int16_t result = 0;
  dir_search::StartFileSearchFor(Menu.ProgramDir + "*.*" + kNul, 0, GetsCell, result);
  int placed = 0;
  while (result == 0 && placed < kGridCells) {
    Examine(placed);
    dir_search::ContinueFileSearch(result);
  }

  // The last row in use is filled out; with no program that is row 0 after
  // an empty cell (0, 0).
  for (int c = Menu.CursorCol + 1; c < kGridCols; ++c) Menu.Grid[Menu.CursorRow][c] = kFillerCell;
}
