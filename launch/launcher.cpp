// The parameter prompt and the writing of QX.BAT.
//
// The command interpreter that runs QX.BAT reads it one line at a time from
// disk and, while the menu runs, waits just after line 2 (byte 160). So the
// file is rewritten in place as 25 records of exactly 80 bytes (78 characters
// of text, then CR LF) and never truncated: whatever the new contents, the
// interpreter's next line is record 3. The launch form calls the chosen
// program, pauses and starts QX.BAT again; the quiet form leaves nothing after
// line 2, so the batch file ends.
#include "launch/launcher.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/menu_state.h"
#include "host/console.h"
#include "host/dos_error.h"
#include "host/dos_files.h"
#include "host/process.h"

namespace {

constexpr int kRecordCount = 25;
constexpr size_t kRecordText = 78;
constexpr char kLineEnd[] = "\r\n";

constexpr int16_t kKeyBackspace = 8;
constexpr int16_t kKeyEnter = 13;
constexpr int16_t kKeyEsc = 27;

constexpr int kPromptRow = 25;
// "Esc Aborts" starts here, so 40 typed characters fit between the prompt
// text (columns 1 to 29) and it.
constexpr int kEscAbortsCol = 70;
constexpr size_t kVisibleParams = 40;
// The cursor for typing: visible, scan lines 7 to 8 of the character cell.
constexpr int kCursorFirstLine = 7;
constexpr int kCursorLastLine = 8;

// One record of the batch line table: 78 characters of text, cut or padded
// with blanks; the line end is added as the table is written.
std::string RecordText(std::string_view text) {
  std::string record(text.substr(0, kRecordText));
  record.resize(kRecordText, ' ');
  return record;
}

// A typed "%" would be taken by the interpreter as the start of a batch
// argument ("%1" is the menu's own first argument), so record 3 holds it
// doubled, which the interpreter turns back into one "%".
std::string EscapePercents(std::string_view params) {
  std::string out;
  for (char c : params) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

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
    } else if (key == kKeyEsc) {
      return false;
    } else if (key >= 32 && key <= 127) {
      std::string longer = *params + static_cast<char>(key);
      // A character that would not fit in record 3 is refused, so the
      // command that runs is always the one the user typed.
      if (command.size() + EscapePercents(longer).size() > kRecordText)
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
  if (!quiet && cell == kFillerCell) {
    Bell();
    return;
  }

  std::string records[kRecordCount + 1];  // 1 to 25
  for (auto& record : records) record = RecordText("");
  records[1] = RecordText("@ECHO OFF");
  const std::string restart_line = Menu.HomeDir + "QX_PGM %1 %2 %3";
  records[2] = RecordText(restart_line);
  const std::string batch_path = Menu.HomeDir + "QX.BAT";
  const std::string prompt_text = "Run " + cell + "  Paramenters? ";
  const std::string command = "CALL " + Menu.ProgramDir + cell;
  std::string params;

  // A cut line 2 would start something other than the menu the next time
  // QX.BAT runs; nothing is written then.
  if (restart_line.size() > kRecordText) {
    const std::string message =
        "QXPATH is too long for QX.BAT (" + restart_line + " is over 78 characters)";
    if (quiet) {
      RunExitHook();
      std::fprintf(stderr, "%s: %s\n", ProgramName().c_str(), message.c_str());
      std::exit(1);
    }
    ShowRefusal(message);
    return;
  }

  if (!quiet) {
    if (command.size() > kRecordText) {
      ShowRefusal("Cannot run: the command line is over 78 characters: " + command);
      return;
    }
    if (!PromptForParams(prompt_text, command, &params)) return;
    ClearScreen();
    records[3] = RecordText(command + EscapePercents(params));
    records[4] = RecordText("PAUSE");
    records[25] = RecordText(Menu.HomeDir + "QX %1 %2 %3");
  }

  // All 2000 bytes go in one write, so the waiting interpreter never reads a
  // half-written file.
  std::string table;
  table.reserve(kRecordCount * kRecordSize);
  for (int n = 1; n <= kRecordCount; ++n) table += records[n] + kLineEnd;

  // A QX.BAT that the open made is removed again when the write fails, so a
  // failure leaves no empty batch file where there was none.
  const bool existed = FileExists(batch_path);
  DosError error = OpenFile(kBatchChannel, batch_path, OpenMode::kRecords);
  const bool created = error == DosError::kNone && !existed;
  if (error == DosError::kNone) error = WriteRecords(kBatchChannel, 1, table);
  DosError close_error = CloseChannel(kBatchChannel);
  if (error == DosError::kNone) error = close_error;
  if (error != DosError::kNone) {
    if (created) (void)DeleteFiles(batch_path);
    if (quiet) RunTimeError(error, batch_path);
    ShowRefusal("Cannot write QX.BAT: " + DosErrorMessage(error, batch_path));
    return;
  }
  EndProcess(0);
}
