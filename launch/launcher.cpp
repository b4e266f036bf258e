// The parameter prompt and the writing of QX.BAT.
//
// QX.BAT's records and their safe write live in host/qx_bat.h; this file
// asks for the parameters, builds the launch line and picks the form.
#include "launch/launcher.h"

#include <string>

#include "core/menu_state.h"
#include "host/console.h"
#include "host/dos_channels.h"
#include "host/dos_error.h"
#include "host/key_codes.h"
#include "host/process.h"
#include "host/qx_bat.h"

namespace {

constexpr int kPromptRow = 25;
// "Esc Aborts" starts here, so 40 typed characters fit between the prompt
// text (columns 1 to 29) and it.
constexpr int kEscAbortsCol = 70;
constexpr size_t kVisibleParams = 40;
// The cursor for typing: visible, scan lines 7 to 8 of the character cell.
constexpr int kCursorFirstLine = 7;
constexpr int kCursorLastLine = 8;

// A message on row 25, cut to the row so that it never wraps (a new line on
// row 25 would scroll the menu), with the bell; waits for a key so the user
// has read it before the menu is drawn again.
void ShowRefusal(std::string_view message) {
  Bell();
  MoveCursor(kPromptRow, 1);
  std::string row(message.substr(0, ConsoleModel::kCols - 1));
  row.resize(ConsoleModel::kCols - 1, ' ');
  WriteText(row);
  WaitKey();
}

// The prompt loop on row 25. True with the parameters in `params` after
// Enter; false after Esc.
bool PromptForParams(const std::string& prompt_text, const std::string& command,
                     std::string* params) {
  for (;;) {
    // Typed text longer than the room before "Esc Aborts" scrolls: the last
    // 40 characters are shown.
    std::string_view shown(*params);
    if (shown.size() > kVisibleParams) shown.remove_prefix(shown.size() - kVisibleParams);
    MoveCursor(kPromptRow, 1);
    WriteText(prompt_text);
    WriteText(shown);
    TabTo(kEscAbortsCol);
    WriteText("Esc Aborts");
    MoveCursor(kPromptRow, static_cast<int>(prompt_text.size() + shown.size() + 1), true,
               kCursorFirstLine, kCursorLastLine);

    int16_t key = WaitKey();
    if (key == kKeyBackspace) {
      if (!params->empty()) params->pop_back();
    } else if (key == kKeyEnter) {
      return true;
    } else if (key == kKeyEsc || key == kKeyCtrlC) {
      return false;
    } else if (key >= 32 && key <= 127) {
      std::string longer = *params + static_cast<char>(key);
      // A character that would not fit in record 3 is refused, so the
      // command that runs is always the one the user typed.
      if (command.size() + QxBatParameters(longer).size() > kQxBatRecordText)
        Bell();
      else
        *params = longer;
    }
  }
}

}  // namespace

void LaunchProgram(std::string_view Mode) {
  const bool quiet = Mode == "SYSTEM";
  const std::string& cell = Menu.Grid[Menu.CursorRow][Menu.CursorCol];
  // A filler cell, or the empty cell of a folder without programs, has
  // nothing to run.
  if (!quiet && (cell == kFillerCell || cell.empty())) {
    Bell();
    return;
  }

  const std::string batch_path = Menu.HomeDir + "QX.BAT";
  // A cut line 2 would start something other than the menu the next time
  // QX.BAT runs; nothing is written then.
  if (Menu.HomeDir.size() > kQxBatMaxHomeDir) {
    const std::string message = "QXPATH is too long for QX.BAT (" + Menu.HomeDir +
                                std::string(kQxBatMenuCommand) + " is over " +
                                std::to_string(kQxBatRecordText) + " characters)";
    if (quiet) EndProcess(1, message);
    ShowRefusal(message);
    return;
  }

  std::string form = QxBatQuietForm(Menu.HomeDir);
  if (!quiet) {
    // The cell's blanks only separate the name from the parameters, so a
    // line that has room for the name runs even when some of them are cut.
    // A "%" of the folder's DOS path or of the name is doubled, as typed
    // parameters are, so the interpreter gives it back instead of taking it
    // for a batch argument ("C:\ODD%NA~1\" would lose "%NA~1\...").
    const std::string command = "CALL " + QxBatParameters(Menu.ProgramDir + cell);
    const std::string name_line = command.substr(0, command.find_last_not_of(' ') + 1);
    if (name_line.size() > kQxBatRecordText) {
      ShowRefusal("Cannot run: the command line is over " + std::to_string(kQxBatRecordText) +
                  " characters: " + name_line);
      return;
    }
    const std::string prompt_text = "Run " + cell + "  Paramenters? ";
    std::string params;
    if (!PromptForParams(prompt_text, command, &params)) return;
    ClearScreen();
    form = QxBatLaunchForm(Menu.HomeDir, command + QxBatParameters(params));
  }

  // The message names what refused: QX.BAT, or the home folder when it
  // takes no new QX.BAT.
  std::string refused;
  DosError error = WriteQxBat(Menu.HomeDir, form, &refused);
  if (error != DosError::kNone) {
    const std::string& named = refused.empty() ? batch_path : refused;
    if (quiet) ExitWithError(error, named);
    ShowRefusal("Cannot write QX.BAT: " + DosErrorMessage(error, named));
    return;
  }
  EndProcess(0);
}
