// The internal commands: a table from name to what runs it, and the
// interpreter as they see it.
//
// The batch commands (ECHO, REM, CALL, PAUSE, CLS, GOTO, IF, SHIFT, SET, FOR,
// EXIT, VER) live in shell/batch_commands.cpp, the file commands (CD, TYPE,
// COPY, DEL, REN, MD, RD, DIR) in shell/file_commands.cpp, the machine's own
// (PATH, PROMPT, LH, BREAK, VERIFY, DATE, TIME, CTTY) in
// shell/system_commands.cpp. None of them sets ERRORLEVEL: on DOS only
// programs do. DOS's external commands that are built in (CHOICE, FIND,
// SORT, MORE), in shell/external_commands.cpp, and XCOPY, MOVE, DELTREE
// and ATTRIB, in shell/tree_commands.cpp, set it as those programs did.
#ifndef QX_SHELL_BUILTINS_H
#define QX_SHELL_BUILTINS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos_names.h"
#include "host/key_codes.h"
#include "shell/line_parser.h"
#include "shell/environment.h"

/// What an internal command may do to the interpreter that runs it.
class BatchSession {
 public:
  virtual ~BatchSession() = default;
  /// The command's output: the console, or where it is redirected or piped.
  virtual void Out(std::string_view text) = 0;
  /// A line of output (CR LF in a file, as DOS writes it).
  virtual void OutLine(std::string_view text) = 0;
  /// A message line ("File not found"): always on the console.
  virtual void Message(std::string_view line) = 0;
  /// Text for the console itself (COPY to CON), wherever the command's
  /// output goes.
  virtual void ToConsole(std::string_view text) = 0;
  /// True when the command's output goes to the console, not a file or pipe.
  virtual bool OutputIsConsole() const = 0;
  /// One key from the keyboard itself, wherever the command's input comes
  /// from (MORE reads its text from the input and its keys from here).
  virtual int ConsoleKey() = 0;
  /// One key (or byte) of the command's input: the keyboard, or the
  /// redirected input; the interpreter's end-of-input key at its end.
  virtual int ReadKey() = 0;
  /// ReadKey, waiting at most `wait_ms` milliseconds: kKeyTimedOut when no
  /// key came in that time.
  virtual int ReadKeyWithin(int wait_ms) = 0;

  virtual const Environment& environment() const = 0;
  /// Sets a variable (an empty value removes it), for the batch and for the
  /// programs it starts. False, with nothing changed, when the environment
  /// has no room for it.
  virtual bool SetVariable(std::string_view name, std::string_view value) = 0;

  virtual int errorlevel() const = 0;
  /// Sets ERRORLEVEL, for the commands that are programs on DOS (CHOICE).
  virtual void SetErrorlevel(int level) = 0;
  virtual bool echo() const = 0;
  virtual void SetEcho(bool on) = 0;

  /// True while a batch file runs (GOTO, SHIFT need one).
  virtual bool InBatch() const = 0;
  /// Goes on after the first line ":label" of the running batch file; ends
  /// that batch file with "Label not found" when there is none.
  virtual void Goto(std::string_view label) = 0;
  /// %0 to %9 move down one; an argument past %9 comes into view.
  virtual void Shift() = 0;
  /// Ends every running batch file.
  virtual void Exit() = 0;
  /// CALL: runs the command, a batch file returning to the next line.
  virtual void Call(std::string_view text) = 0;
  /// PAUSE's prompt and key, with Ctrl-C's question.
  virtual void Pause() = 0;
  virtual void ClearScreen() = 0;
  /// Runs a command line of its own, with its redirections and pipes (the
  /// command of IF and FOR). With `finish_calls`, a batch file it CALLs runs
  /// to its end before this returns (FOR's next turn comes after it).
  virtual void RunCommandLine(std::string_view text, bool finish_calls) = 0;
  /// True once the rest of the line must not run: a GOTO, an EXIT, a batch
  /// file that took the running one's place, or the batch job ended.
  virtual bool LineEnded() const = 0;
};

/// How an internal command runs: its session, the word as written and its
/// tail (see SplitCommandWord).
using BuiltinRun = void (*)(BatchSession& session, const CommandWord& command);

/// A command's tail as its parameters and its switches ("/B"), switches
/// upper-cased; "A/B" is the parameter A and the switch /B, as DOS reads it.
struct Parameters {
  std::vector<std::string> words;
  std::vector<std::string> switches;
  bool Has(std::string_view name) const;
};

/// How a command whose row gives its grammar runs: its session and its
/// parameters, already checked against the row.
using ParsedRun = void (*)(BatchSession& session, const Parameters& params);

/// The `switches` of a row that takes any switch and leaves it unused.
inline constexpr std::string_view kAnySwitch = "*";

/// One internal command: a row of the table. A command has `run` (it reads
/// its tail itself) or `parsed` (its tail is parsed and checked against the
/// row's switches and counts before it runs, with DOS's messages).
struct Builtin {
  std::string_view name;  // upper case
  BuiltinRun run = nullptr;
  /// The command gets its line before redirections are taken out, and
  /// decides on them itself (IF and FOR run a command line of their own;
  /// REM does nothing at all).
  bool whole_line = false;
  /// The command reads its standard input (DEL's question); a program piped
  /// into any other internal command is given a closed pipe.
  bool reads_input = false;
  /// The command when its tail is parsed and checked by the fields below.
  ParsedRun parsed = nullptr;
  /// The command does nothing outside a batch file (GOTO, SHIFT).
  bool batch_only = false;
  /// For `parsed`: the switches it knows, blank-separated ("/B /W"); any
  /// other is "Invalid switch - /X". kAnySwitch takes every one.
  std::string_view switches = {};
  /// For `parsed`: how many parameters it takes ("Required parameter
  /// missing" below, "Too many parameters" above).
  size_t least = 0;
  size_t most = SIZE_MAX;
  /// For `parsed`: "A + B" and "A+B" are one parameter (COPY's sources).
  bool plus_joins = false;
  /// The command itself writes no file and waits for nothing (no key, no
  /// other process, no time; a command line it runs counts on its own), so
  /// the batch file can have changed meanwhile only through another process.
  /// After a line of such commands the batch reader may use what it read
  /// without a look at the file (LineReader::AssumeUntouched). A row without
  /// it is taken to touch files.
  bool inert = false;
};

/// A yes/no question (DEL's "Are you sure", "Terminate batch job"): writes
/// `prompt`, reads keys until Y or N in either case, and ends the line with
/// the answer. Ctrl-C answers `unanswered_is_yes` (shown as "Y" for a yes),
/// and so does the end of input, where nobody is left to answer (shown as
/// nothing); any other key is passed over.
template <typename ReadKey, typename Write, typename WriteLine>
bool AskYesNo(std::string_view prompt, bool unanswered_is_yes, ReadKey read_key, Write write,
              WriteLine write_line) {
  write(prompt);
  for (;;) {
    int key = read_key();
    bool yes = key == 'y' || key == 'Y';
    if (yes || key == 'n' || key == 'N') {
      write_line(yes ? "Y" : "N");
      return yes;
    }
    if (key == kKeyCtrlC || key < 0) {
      write_line(key == kKeyCtrlC && unanswered_is_yes ? "Y" : "");
      return unanswered_is_yes;
    }
  }
}

/// The internal command named `word` (case-blind), nullptr when none is.
const Builtin* FindBuiltin(std::string_view word);
/// DOS's external command that is built in (CHOICE, FIND, SORT, MORE,
/// ATTRIB, XCOPY, MOVE or DELTREE) and that `word` names as DOS named its
/// program: bare, with .COM or .EXE, or by a path ("C:\\DOS\\XCOPY.EXE"),
/// case-blind. nullptr for any other word.
const Builtin* FindDosTool(std::string_view word);
/// Runs `builtin`'s command as its row says (see Builtin).
void RunBuiltin(const Builtin& builtin, BatchSession& session, const CommandWord& command);
/// FindBuiltin(word) != nullptr, for SplitCommandWord.
bool IsBuiltin(std::string_view word);

// The commands, for the table.
void RunEcho(BatchSession& session, const CommandWord& command);
void RunRem(BatchSession& session, const CommandWord& command);
void RunCall(BatchSession& session, const CommandWord& command);
void RunPause(BatchSession& session, const CommandWord& command);
void RunCls(BatchSession& session, const CommandWord& command);
void RunGoto(BatchSession& session, const CommandWord& command);
void RunIf(BatchSession& session, const CommandWord& command);
void RunShift(BatchSession& session, const CommandWord& command);
void RunSet(BatchSession& session, const CommandWord& command);
void RunFor(BatchSession& session, const CommandWord& command);
void RunExit(BatchSession& session, const CommandWord& command);
void RunVer(BatchSession& session, const CommandWord& command);
void RunChdir(BatchSession& session, const CommandWord& command);
void RunType(BatchSession& session, const Parameters& params);
void RunCopy(BatchSession& session, const Parameters& params);
void RunDel(BatchSession& session, const Parameters& params);
void RunRename(BatchSession& session, const Parameters& params);
void RunMkdir(BatchSession& session, const Parameters& params);
void RunRmdir(BatchSession& session, const Parameters& params);
void RunDir(BatchSession& session, const Parameters& params);
void RunPath(BatchSession& session, const CommandWord& command);
void RunPrompt(BatchSession& session, const CommandWord& command);
void RunLoadHigh(BatchSession& session, const CommandWord& command);
void RunBreak(BatchSession& session, const CommandWord& command);
void RunVerify(BatchSession& session, const CommandWord& command);
void RunDate(BatchSession& session, const CommandWord& command);
void RunTime(BatchSession& session, const CommandWord& command);
void RunCtty(BatchSession& session, const CommandWord& command);
void RunChoice(BatchSession& session, const CommandWord& command);
void RunFind(BatchSession& session, const CommandWord& command);
void RunSort(BatchSession& session, const CommandWord& command);
void RunMore(BatchSession& session, const CommandWord& command);
void RunAttrib(BatchSession& session, const CommandWord& command);
void RunXcopy(BatchSession& session, const CommandWord& command);
void RunMove(BatchSession& session, const CommandWord& command);
void RunDeltree(BatchSession& session, const CommandWord& command);

/// A PROMPT text with its $ codes replaced: $P the current drive and
/// directory, $N the drive, $G > $L < $B | $Q = $$ $, $_ a new line, $D the
/// date, $T the time, $V the version, $E the escape character, $H takes
/// back the character before. An unknown code is dropped, as on DOS.
std::string ExpandPrompt(std::string_view prompt);

#endif  // QX_SHELL_BUILTINS_H
