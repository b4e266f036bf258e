// The interpreter's world on the host: standard output for the console, the
// terminal for keys, the DOS drives for lookup and batch files.
#ifndef QX_SHELL_REAL_HOST_H
#define QX_SHELL_REAL_HOST_H

#include <cstdint>

#include "shell/interpreter.h"

/// The terminal stays in its normal mode except while WaitKey reads its one
/// key (no echo, no line editing, Ctrl-C read as a key); every way out of
/// that read (SIGTERM, SIGHUP, SIGINT) and a stop restore it first.
class RealShellHost : public ShellHost {
 public:
  /// Writes to standard output: on a terminal at once; to a file or pipe in
  /// blocks, flushed before any program starts or a key is read, at the end
  /// of the process, and when 50 ms have passed since the last flush.
  void Write(std::string_view text) override;
  /// Clears the screen and homes the cursor when standard output is a
  /// terminal; does nothing otherwise.
  void ClearScreen() override;
  /// One key from standard input (ReadOneKey of host/tty.h). On a terminal a
  /// key sent as an escape sequence (an arrow) or as a UTF-8 sequence is
  /// taken whole, so none of its bytes is left for the next program. From a
  /// pipe or file: one byte; kKeyEndOfInput at its end.
  int WaitKey() override;
  /// ReadOneKeyWithin of host/tty.h.
  int WaitKeyWithin(int wait_ms) override;
  /// FindCommand of shell/command_lookup.h, with the batch's PATH.
  Command FindCommand(std::string_view word) override;
  /// A BatchFileReader on the batch file's host path.
  std::unique_ptr<LineReader> OpenBatch(const Command& batch) override;
  /// RunHostProgram of shell/host_program.h. A program found on a drive gets
  /// its host path as argv[0] (a DOS path in argv[0] would confuse a host
  /// program that takes its name from it); one found on PATH, the name as
  /// written, as a POSIX shell gives it.
  ProgramEnd RunProgram(const Command& program, const std::vector<std::string>& args) override;
  /// RunHostPrograms of shell/host_program.h, argv[0] as for RunProgram.
  std::vector<ProgramEnd> RunPrograms(const std::vector<ProgramLaunch>& launches) override;
  /// setenv or unsetenv: the programs, and the PATH look-up, see it. PATH
  /// is the batch's own: its DOS directories are looked in for programs,
  /// and the programs get its host part as their PATH, or the PATH qx
  /// started with when it has none (a batch file's PATH C:\DOS leaves the
  /// host's programs within reach, as they are found after the DOS ones).
  void SetVariable(const std::string& name, const std::string* value) override;
  /// RunDosProgram of shell/dosbox_run.h, writing through Write.
  ProgramEnd RunDosProgram(const DosLaunch& launch) override;

 private:
  void Flush();

  int terminal_ = -1;  // whether standard output is one; -1 until the first write
  int64_t flushed_ns_ = 0;
  std::string startup_path_ = EnvironmentPath();
  std::string path_ = startup_path_;  // the batch's PATH, as %PATH% shows it
  static std::string EnvironmentPath();
};

#endif  // QX_SHELL_REAL_HOST_H
