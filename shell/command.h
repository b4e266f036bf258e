// The records that pass between the interpreter and its host: what a
// command word names, a host or DOS program to start with its descriptors,
// and how a program ended.
#ifndef QX_SHELL_COMMAND_H
#define QX_SHELL_COMMAND_H

#include <string>
#include <vector>

#include "shell/environment.h"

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

/// A host program to start with its standard input and output on the given
/// descriptors (-1: the interpreter's own).
struct ProgramLaunch {
  Command program;
  std::vector<std::string> args;  // args[0] is the command word as written
  int input = -1;
  int output = -1;  // kPipeToNext: into the next launch's input, which then
                    // ignores its own
};
inline constexpr int kPipeToNext = -2;

/// A real DOS program to run: its parameters as written after the command
/// word and its blank, its standard input and output (-1: the console; a
/// descriptor is read from or written to as it stands), and the batch's
/// variables.
struct DosLaunch {
  Command program;
  std::string parameters;
  int input = -1;
  int output = -1;
  std::vector<Environment::Entry> variables;
};

#endif  // QX_SHELL_COMMAND_H
