// Running a real DOS program in DOSBox and waiting for it.
//
// Every run gets a private temporary folder: DOSBox's configuration (nothing
// else is read, nothing is written to $HOME), its log, links to the folders
// of the mapped drives, and the run's own files on a spare drive letter: the
// launcher that starts the program with its exact command tail (so no shell
// in DOSBox sees the tail), the exit code (RC.TXT, from an ERRORLEVEL ladder
// in the autoexec), standard output and the last text screen. The folder is
// removed when the run ends.
//
// Without a display DOSBox draws nowhere and has no keyboard: the program's
// output and last screen are shown in the terminal when it ends, and a time
// limit stops a program that waits for ever. With a display (DISPLAY set) it
// runs in a DOSBox window and the terminal says so while it waits.
#ifndef QX_SHELL_DOSBOX_RUN_H
#define QX_SHELL_DOSBOX_RUN_H

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/interpreter.h"

/// The longest DOS command tail (its buffer holds a length, 126 bytes, CR).
inline constexpr size_t kMaxDosTail = 126;
/// The time limit of a run without a display, unless QX_DOSBOX_TIMEOUT sets one.
inline constexpr int kDefaultDosboxTimeout = 60;

/// Where DOSBox is, from QX_DOSBOX ("none": DOS programs are refused; a name
/// or path: that program) or "dosbox" on `path_list`. `binary` is the host
/// path; empty when there is none, and then `refusal` says why and what to
/// install.
struct DosboxBinary {
  std::string binary;
  std::string refusal;
};
DosboxBinary FindDosbox(const char* qx_dosbox, std::string_view path_list);

/// The time limit in seconds from QX_DOSBOX_TIMEOUT's value (nullptr or "":
/// the default; "0": none). False, with `error` naming the value, for
/// anything but a whole number of seconds.
bool ParseDosboxTimeout(const char* value, int* seconds, std::string* error);

/// The DOS command tail for what follows the program's name and its blank:
/// a blank, then the parameters byte for byte up to their trailing blanks
/// (batch lines, QX.BAT's above all, are padded with blanks). False when it
/// would be longer than kMaxDosTail.
bool MakeDosTail(std::string_view parameters, std::string* tail, std::string* error);

/// What one run needs to know, gathered from the drives at launch time.
struct DosboxPlan {
  struct Mount {
    char letter;       // 'C'
    std::string link;  // the name of its link in the run's folder ("C")
  };
  std::vector<Mount> mounts;  // the spare drive last
  char spare = 'Y';           // the run's own files
  char current_drive = 'C';
  std::string current_dir;  // "\WORK", "" for the root
  std::string program;      // the path the launcher starts: "C:\TOOLS\GAME.EXE"
  bool headless = true;
};

/// The whole configuration file for `plan`, with the run's folder at
/// `run_dir` (a path without '"' or '%'). Its autoexec mounts the drives,
/// then turns DOSBox's secure mode on (no further MOUNT, IMGMOUNT or BOOT:
/// a program reaches no host folder but the drives'), makes the current
/// directory current and hands over to the batch file of
/// DosboxBatch on the spare drive (DOSBox cuts an autoexec of more than
/// about 4 KB short).
std::string DosboxConfig(const DosboxPlan& plan, const std::string& run_dir);

/// The batch file that runs the launcher (standard output to OUT.TXT when
/// headless), writes the exit code to RC.TXT and ends DOSBox.
std::string DosboxBatch(const DosboxPlan& plan);

/// The launcher's image with the spare letter, the screen flag, the program
/// and the tail (from MakeDosTail) filled in.
std::string LauncherImage(char spare, bool dump_screen, std::string_view program,
                          std::string_view tail);

/// The text of a screen the launcher saved (mode, columns, then characters
/// and colours): the rows of a text mode without their trailing blanks,
/// leading and trailing empty rows dropped, each row ended by "\n". "" for a graphics
/// mode or a blank screen. The bytes stay code page 437.
std::string ScreenDumpText(std::string_view dump);

/// DOS text made safe and readable for the terminal: CR LF (or LF) ends a
/// line, a tab stays, every other byte shows as its code page 437 glyph (in
/// UTF-8 when `utf8`, else an ASCII stand-in), so no byte reaches the
/// terminal as a control code.
std::string DosTextForTerminal(std::string_view text, bool utf8);

/// Runs the DOS program `program` (a kDosProgram Command) in DOSBox with the
/// parameters `parameters`, as the current directory, the drives and the
/// environment (QX_DOSBOX, QX_DOSBOX_TIMEOUT, DISPLAY) stand, writing what
/// the user should see through `write`. The status is the program's exit
/// code. Ctrl-C stops DOSBox (interrupted); SIGTERM or SIGHUP stop it, and
/// then this process ends by that signal. `started` is false, with `error`
/// saying why, when the program could not be started at all.
ProgramEnd RunDosProgram(const Command& program, std::string_view parameters,
                         const std::function<void(std::string_view)>& write);

#endif  // QX_SHELL_DOSBOX_RUN_H
