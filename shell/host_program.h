// Running a host program for the interpreter and waiting for it.
#ifndef QX_SHELL_HOST_PROGRAM_H
#define QX_SHELL_HOST_PROGRAM_H

#include <string>
#include <string_view>
#include <vector>

#include "shell/command.h"

/// The argument vector of a host program started as `word` with `tail`:
/// `word`, then the tail split at blanks and tabs, where text between double
/// quotes is one argument with the quotes dropped ("a b" is a b; "" is an
/// empty argument; a quote left open runs to the end). A backslash is an
/// ordinary character, as in DOS paths. DOS programs never come here: they
/// get their tail byte for byte.
std::vector<std::string> HostArguments(std::string_view word, std::string_view tail);

/// Runs the host file `host_path` with `args` as its argument vector (args[0]
/// first), directly, never through a shell, with the working directory and
/// environment of this process, and waits for it. While it runs, this process
/// ignores SIGINT and SIGQUIT, so Ctrl-C goes to the program alone; the
/// program itself gets them with their default action. `interrupted` tells
/// that the program was ended by SIGINT. When the host cannot start it,
/// `started` is false and `error` says why ("Permission denied").
ProgramEnd RunHostProgram(const std::string& host_path, const std::vector<std::string>& args);

/// The child's side of telling "could not start" from "started": after a
/// failed exec, writes errno to `fd` (the write end of a close-on-exec pipe)
/// and ends the child with status 127.
[[noreturn]] void ReportExecFailure(int fd);
/// The parent's side: reads the pipe's read end `fd` until the child has
/// exec'd (nothing comes) or failed, and closes it. 0, or the child's errno.
int ReadExecFailure(int fd);

/// Starts every program, each with its standard input and output on the
/// given descriptors, then waits for them all (the stages of a pipe run at
/// once); how each ended, in order. Signals and failures as RunHostProgram.
/// The given descriptors stay open; the pipes it makes are closed here once
/// both their programs have started, so each reader sees its writer's end.
std::vector<ProgramEnd> RunHostPrograms(const std::vector<ProgramLaunch>& launches);

#endif  // QX_SHELL_HOST_PROGRAM_H
