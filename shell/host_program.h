// Running a host program for the interpreter and waiting for it.
#ifndef QX_SHELL_HOST_PROGRAM_H
#define QX_SHELL_HOST_PROGRAM_H

#include <string>
#include <vector>

#include "shell/interpreter.h"

/// Runs the host file `host_path` with `args` as its argument vector (args[0]
/// first), directly, never through a shell, with the working directory and
/// environment of this process, and waits for it. While it runs, this process
/// ignores SIGINT and SIGQUIT, so Ctrl-C goes to the program alone; the
/// program itself gets them with their default action. `interrupted` tells
/// that the program was ended by SIGINT. When the host cannot start it,
/// `started` is false and `error` says why ("Permission denied").
ProgramEnd RunHostProgram(const std::string& host_path, const std::vector<std::string>& args);

#endif  // QX_SHELL_HOST_PROGRAM_H
