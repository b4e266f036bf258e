// Running a real DOS program in DOSBox and waiting for it.
//
// Every run gets a private temporary folder: DOSBox's configuration (nothing
// else is read, nothing is written to $HOME), its log, links to the folders
// of the mapped drives, and the run's own files on a spare drive letter: the
// launcher that starts the program with its exact command tail (so no shell
// in DOSBox sees the tail) and its environment, the exit code (RC.TXT, from
// an ERRORLEVEL ladder in the autoexec), a redirected input and output, and
// the last text screen. The folder is removed when the run ends.
//
// What the program wrote to the console is shown in the terminal when it
// ends, as its last screen (cell by cell, with colours). Without a display
// DOSBox draws nowhere and has no keyboard, and a time limit stops a program
// that waits for ever. With a display (DISPLAY set) it runs in a DOSBox
// window and the terminal says so while it waits.
//
// The pieces: shell/dosbox_settings.h (what is read from the environment),
// shell/dosbox_config.h (the files of a run), shell/dosbox_process.h (the
// process), shell/dosbox_screen.h (what is shown afterwards).
#ifndef QX_SHELL_DOSBOX_RUN_H
#define QX_SHELL_DOSBOX_RUN_H

#include <functional>
#include <string_view>

#include "shell/interpreter.h"

/// Runs the DOS program `launch.program` (a kDosProgram Command) in DOSBox
/// with its parameters, as the current directory, the drives and the
/// environment (QX_DOSBOX, QX_DOSBOX_TIMEOUT, DISPLAY) stand, with the
/// launch's variables as its DOS environment, writing what the user should
/// see through `write`. A standard input given is read to its end first and
/// the program reads it from a file; a standard output given gets what the
/// program wrote once it has ended (DOSBox's shell redirects both). The
/// status is the program's exit code. Ctrl-C stops DOSBox (interrupted);
/// SIGTERM or SIGHUP stop it, and then this process ends by that signal.
/// `started` is false, with `error` saying why, when the program could not
/// be started at all.
ProgramEnd RunDosProgram(const DosLaunch& launch,
                         const std::function<void(std::string_view)>& write);

#endif  // QX_SHELL_DOSBOX_RUN_H
