// The qx command line: `qx ARGS...` runs QX.BAT from the menu's home with
// ARGS as %1 to %9; `qx --batch FILE ARGS...` runs any batch file; --help and
// --version. Absolute host folders among ARGS become their DOS paths, so
// `qx ~/tools` works as `qx C:\HOME\ME\TOOLS` does.
#ifndef QX_SHELL_COMMAND_LINE_H
#define QX_SHELL_COMMAND_LINE_H

#include <string>

/// The DOS form of one argument: an absolute host path that names an
/// existing folder (other than the switch "/R") becomes its DOS path
/// ("/home/me/tools" gives "C:\HOME\ME\TOOLS"); anything else stays as it
/// is. False with a message when no drive holds the folder or its DOS path
/// is too long.
/// Public for its tests, which call it on its own.
bool DosArgument(const std::string& arg, std::string* dos_arg, std::string* error);

/// The whole of qx: parses the command line, sets up drives and the home,
/// runs the batch file. Returns the exit status: that of the last program
/// the batch file ran (Interpreter::RunBatch), kTerminatedStatus when the
/// user ended the batch job, 1 for an error of its own (printed on standard
/// error), 2 for a bad command line.
int RunQx(int argc, char** argv);

#endif  // QX_SHELL_COMMAND_LINE_H
