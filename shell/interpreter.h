// The command interpreter that runs batch files (QX.BAT above all).
//
// It reads a batch file one line at a time through a LineReader, expands the
// line (%0 to %9, %%, %NAME%; shell/environment.h), and runs it: "@" (the
// line is not echoed), ":" labels (skipped), then the line's pipe stages with
// their redirections (shell/line_parser.h), each an internal command
// (shell/builtins.h) or a program or batch file started by name or path. A
// batch file started without CALL takes the place of the running one; with
// CALL it returns to the line after the CALL. Anything else is "Bad command
// or file name" and the batch goes on.
//
// Everything the interpreter needs of the world (the console, the keyboard,
// finding and running programs, opening batch files) goes through ShellHost,
// so its tests run it on a fake; the file commands work on the DOS drives
// (host/dos_drives.h) directly.
#ifndef QX_SHELL_INTERPRETER_H
#define QX_SHELL_INTERPRETER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/key_codes.h"
#include "shell/batch_file.h"
#include "shell/batch_reader.h"
#include "shell/builtins.h"
#include "shell/command.h"
#include "shell/line_parser.h"
#include "shell/environment.h"

/// The exit status of a batch run that the user ended at
/// "Terminate batch job (Y/N)?".
inline constexpr int kTerminatedStatus = 130;
/// The most batch files that may run at once, each CALLed by the one before
/// (the first one counts). Every CALL keeps its caller's place, so a batch
/// file that calls itself would otherwise take memory until none is left.
inline constexpr size_t kMaxBatchNesting = 1000;
/// The exit status of a batch run ended because its CALLs nested too deep.
inline constexpr int kNestingTooDeepStatus = 1;
/// The most bytes (Environment::Size) that SET may add to the environment
/// the interpreter started with: DOS's largest environment. A SET past it
/// is refused with "Out of environment space" and changes nothing, so a
/// batch file that keeps growing a variable cannot take all memory.
inline constexpr size_t kEnvironmentRoom = 32768;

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
  /// WaitKey, waiting at most `wait_ms` milliseconds: kKeyTimedOut when no
  /// key came in that time. A host that cannot time its wait waits for the key.
  virtual int WaitKeyWithin(int wait_ms) {
    (void)wait_ms;
    return WaitKey();
  }
  /// Looks a command word up: "SHOW", "C:\TOOLS\SHOW", "X.BAT", "ls".
  virtual Command FindCommand(std::string_view word) = 0;
  /// A reader for a batch file FindCommand found.
  virtual std::unique_ptr<LineReader> OpenBatch(const Command& batch) = 0;
  /// Runs a host program with `args` (args[0] is the command word as
  /// written) and waits for it.
  virtual ProgramEnd RunProgram(const Command& program, const std::vector<std::string>& args) = 0;
  /// Runs a real DOS program and waits for it. A host without a way to run
  /// one refuses.
  virtual ProgramEnd RunDosProgram(const DosLaunch& launch) {
    (void)launch;
    ProgramEnd refused;
    refused.error = "DOS programs cannot run here";
    return refused;
  }
  /// Starts every program at once, each on its own descriptors (the stages
  /// of a pipe, or one redirected program), and waits for them all; how each
  /// ended, in the same order. The host closes none of the descriptors.
  virtual std::vector<ProgramEnd> RunPrograms(const std::vector<ProgramLaunch>& launches) = 0;
  /// Sets a variable for the programs started from now on (nullptr: removes
  /// it).
  virtual void SetVariable(const std::string& name, const std::string* value) = 0;
};

/// Splits a command tail at blanks and tabs; runs of them count as one and
/// no piece is empty.
/// Public for its tests, which call it on its own.
std::vector<std::string> SplitAtBlanks(std::string_view tail);

class Interpreter : private BatchSession {
 public:
  /// `env` is the environment the batch starts with (the process's own for
  /// qx); SET changes it, and the host with it.
  explicit Interpreter(ShellHost* host, Environment env = {})
      : host_(host), env_(std::move(env)), env_limit_(env_.Size() + kEnvironmentRoom) {}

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

  /// The host path of the home's QX.BAT. Its lines run as they always have:
  /// no redirection and no pipe, so parameters typed at the menu, which it
  /// writes there, reach their program as typed, "<", ">" and "|" too.
  void SetMenuBatch(std::string host_path) { menu_batch_ = std::move(host_path); }

  /// ECHO's state (ON when a run starts).
  bool echo() const override { return echo_; }
  const Environment& environment() const override { return env_; }

 private:
  /// Where the running command's output and input go: -1 for the console;
  /// a file gets DOS's CR LF line ends.
  struct Streams {
    int input = -1;
    int output = -1;
    bool output_is_file = false;
  };
  /// One stage of a line as it will run, its command word looked up once.
  struct PlannedStage {
    enum class Kind {
      kNothing,      // no command word
      kBuiltin,      // an internal command
      kDriveChange,  // "D:"
      kProgram,      // whatever `program` names: a program, a batch file, or nothing
    };
    Kind kind = Kind::kNothing;
    CommandWord command;  // through CALL, the called command's word and tail
    const Builtin* builtin = nullptr;
    Command program;
    bool called = false;  // started through CALL
    bool IsHostProgram() const {
      return kind == Kind::kProgram && program.kind == Command::Kind::kHostProgram && !called;
    }
    bool IsDosProgram() const {
      return kind == Kind::kProgram && program.kind == Command::Kind::kDosProgram;
    }
  };
  struct LineStreams;

  int Run(BatchFile batch);
  bool Stopped() const { return terminated_ || exited_; }
  std::unique_ptr<BatchFile> OpenBatchFile(const Command& batch, std::vector<std::string> args);
  void RunUntil(size_t depth);
  void RunLine(const std::string& expanded);
  void RunStatement(std::string_view text);
  PlannedStage Plan(std::string_view text);
  void RunStages(const std::vector<CommandStage>& stages);
  void RunPlan(const std::vector<PlannedStage>& plan, const LineStreams& io);
  size_t RunHostPrograms(const std::vector<PlannedStage>& plan, const LineStreams& io, size_t from,
                         int* carried);
  void RunStage(const PlannedStage& stage, const Streams& streams);
  void RunProgram(const PlannedStage& stage, const Streams& streams);
  void RunHostGroup(const std::vector<ProgramLaunch>& launches);
  void HandleEnd(const ProgramEnd& end, const Command& program);
  // The host's WaitKey: another terminal may change any file meanwhile.
  int WaitKey();
  bool AskTerminate();
  void StartBatch(const PlannedStage& stage);
  void EndBatchFile();
  void WriteLine(std::string_view text);

  // BatchSession, for the internal commands.
  void Out(std::string_view text) override;
  void OutLine(std::string_view text) override;
  void Message(std::string_view line) override;
  void ToConsole(std::string_view text) override { host_->Write(text); }
  bool OutputIsConsole() const override { return streams_.output < 0; }
  int ConsoleKey() override { return host_->WaitKey(); }
  int ReadKey() override;
  int ReadKeyWithin(int wait_ms) override;
  bool SetVariable(std::string_view name, std::string_view value) override;
  int errorlevel() const override { return last_status_; }
  void SetErrorlevel(int level) override { last_status_ = level; }
  void SetEcho(bool on) override { echo_ = on; }
  bool InBatch() const override { return !stack_.empty(); }
  void Goto(std::string_view label) override;
  void Shift() override;
  void Exit() override;
  void Call(std::string_view text) override;
  void Pause() override;
  void ClearScreen() override { host_->ClearScreen(); }
  void RunCommandLine(std::string_view text, bool finish_calls) override;
  bool LineEnded() const override { return line_ended_ || Stopped(); }

  ShellHost* host_;
  Environment env_;
  size_t env_limit_;  // the size SET may not take the environment past
  std::vector<BatchFile> stack_;
  Streams streams_;
  bool echo_ = true;
  bool terminated_ = false;  // the user, a signal from outside or the menu ended the job
  int terminated_status_ = kTerminatedStatus;  // what a terminated run returns
  std::string menu_program_;
  std::string menu_batch_;
  bool exited_ = false;      // EXIT, a missing batch file or label ended it
  bool line_ended_ = false;  // the rest of the running line must not run
  int last_status_ = 0;
  // How many things the batch has done that may have changed a file, or
  // let another process change one in answer (programs run, batch files
  // started, files opened, commands that write or wait, keys read): a batch
  // file's reader looks at the file again whenever it has moved.
  uint64_t touches_ = 0;
};

#endif  // QX_SHELL_INTERPRETER_H
