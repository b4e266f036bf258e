// The command interpreter that runs batch files (QX.BAT above all).
//
// It reads a batch file one line at a time through a LineReader, puts the
// batch arguments in place of %0 to %9 and %% (empty when missing), and runs
// each line: "@" (the line is not echoed), ECHO OFF / ON / text, ECHO. (an
// empty line), REM, CALL, PAUSE, CLS, blank lines, ":" labels (skipped), and
// a program or batch file started by name or path. A batch file started without CALL takes the place
// of the running one; with CALL it returns to the line after the CALL.
// Anything else is "Bad command or file name" and the batch goes on.
//
// Everything the interpreter needs of the world (the console, the keyboard,
// finding and running programs, opening batch files) goes through ShellHost,
// so its tests run it on a fake.
#ifndef QX_SHELL_INTERPRETER_H
#define QX_SHELL_INTERPRETER_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/key_codes.h"
#include "shell/batch_reader.h"

/// The exit status of a batch run that the user ended at
/// "Terminate batch job (Y/N)?".
inline constexpr int kTerminatedStatus = 130;
/// The most batch files that may run at once, each CALLed by the one before
/// (the first one counts). Every CALL keeps its caller's place, so a batch
/// file that calls itself would otherwise take memory until none is left.
inline constexpr size_t kMaxBatchNesting = 1000;
/// The exit status of a batch run ended because its CALLs nested too deep.
inline constexpr int kNestingTooDeepStatus = 1;

/// What a command word names once it has been looked up.
struct Command {
  enum class Kind {
    kNotFound,       // nothing: "Bad command or file name"
    kBatch,          // a .BAT file
    kHostProgram,    // a host executable (ELF, #! script), or a program on PATH
    kDosProgram,     // a real DOS binary (run by RunDosProgram)
    kNotExecutable,  // a host executable whose run bit is clear, refused
  };
  Kind kind = Kind::kNotFound;
  std::string dos_path;   // what messages name: "C:\TOOLS\SHOW.EXE", or the bare name
  std::string host_path;  // the host file to open or run
};

/// How a host program ended.
struct ProgramEnd {
  bool started = false;      // false: the host could not start it (see error)
  bool interrupted = false;  // it was ended by Ctrl-C (SIGINT)
  bool terminated = false;   // it was ended by SIGTERM, SIGHUP or SIGKILL
  int status = 0;            // its exit status, when it exited
  std::string error;         // why it could not start ("Permission denied")
};

/// The world as the interpreter sees it.
class ShellHost {
 public:
  virtual ~ShellHost() = default;
  /// Writes text to the console as it stands ("\n" ends a line).
  virtual void Write(std::string_view text) = 0;
  /// Clears the console.
  virtual void ClearScreen() = 0;
  /// Waits for one key and gives its first byte: kKeyCtrlC for Ctrl-C,
  /// kKeyEndOfInput when there is nothing left to read.
  virtual int WaitKey() = 0;
  /// Looks a command word up: "SHOW", "C:\TOOLS\SHOW", "X.BAT", "ls".
  virtual Command FindCommand(std::string_view word) = 0;
  /// A reader for a batch file FindCommand found.
  virtual std::unique_ptr<LineReader> OpenBatch(const Command& batch) = 0;
  /// Runs a host program with `args` (args[0] is the command word as
  /// written) and waits for it.
  virtual ProgramEnd RunProgram(const Command& program, const std::vector<std::string>& args) = 0;
  /// Runs a real DOS program with its parameters as written after the
  /// command word and its blank, and waits for it. A host without a way to
  /// run one refuses.
  virtual ProgramEnd RunDosProgram(const Command& program, std::string_view parameters) {
    (void)program;
    (void)parameters;
    ProgramEnd refused;
    refused.error = "DOS programs cannot run here";
    return refused;
  }
};

/// Puts the batch arguments in place of %0 to %9 (empty when `args` has no
/// such entry) and "%" in place of "%%". Any other "%" stays as it is.
/// Public for its tests, which call it on its own.
std::string SubstituteArguments(std::string_view line, const std::vector<std::string>& args);

/// Splits a command tail at blanks and tabs; runs of them count as one and
/// no piece is empty.
/// Public for its tests, which call it on its own.
std::vector<std::string> SplitAtBlanks(std::string_view tail);

class Interpreter {
 public:
  explicit Interpreter(ShellHost* host) : host_(host) {}

  /// Runs the batch file `batch` (a kBatch Command) with `args` as %0, %1,
  /// ... until it, and every batch file it chains to or calls, has ended.
  /// Returns the exit status of the last program that ran, as a POSIX shell
  /// does (0 when none ran; 1 when the last one could not start), or
  /// kTerminatedStatus when the user ended the batch job. So a menu that
  /// failed shows in the status of `qx` (see SetMenuProgram).
  int RunBatch(const Command& batch, std::vector<std::string> args);

  /// Runs batch lines from `reader`, as RunBatch does for a file.
  int RunLines(std::unique_ptr<LineReader> reader, std::vector<std::string> args);

  /// The host path of the home's own menu program (what FindCommand gives
  /// for HomeDir + "QX_PGM"). When it ends in any way but status 0, or
  /// cannot start, every batch ends with its status: the menu rewrites
  /// QX.BAT only as it ends with 0, so what follows it is the last run's.
  void SetMenuProgram(std::string host_path) { menu_program_ = std::move(host_path); }

  /// ECHO's state (ON when a run starts).
  bool echo() const { return echo_; }

 private:
  struct BatchContext {
    std::unique_ptr<LineReader> reader;
    std::vector<std::string> args;
    bool caller_echo = true;  // restored when a CALLed batch returns
  };

  void RunLine(const std::string& raw);
  void RunCommand(std::string_view word, std::string_view tail, bool called);
  void RunEcho(std::string_view tail);
  void Pause();
  bool AskTerminate();
  void StartBatch(const Command& batch, std::string_view word, std::string_view tail, bool called);
  void WriteLine(std::string_view text);

  ShellHost* host_;
  std::vector<BatchContext> stack_;
  bool echo_ = true;
  bool terminated_ = false;
  int terminated_status_ = kTerminatedStatus;  // what a terminated run returns
  std::string menu_program_;
  int last_status_ = 0;
};

#endif  // QX_SHELL_INTERPRETER_H
