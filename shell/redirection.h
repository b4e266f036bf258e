// Opening the files a command line's redirections name: DOS paths through
// the drive layer, NUL as the null device, CON as the console.
#ifndef QX_SHELL_REDIRECTION_H
#define QX_SHELL_REDIRECTION_H

#include <string>
#include <string_view>

#include "shell/line_parser.h"

/// An opened redirection: a descriptor the caller closes, or the console.
struct OpenedStream {
  int fd = -1;            // -1 with `console`: the interpreter's own
  bool console = false;   // CON
  bool is_file = false;   // a file (not NUL): lines get CR LF
};

/// True when `target` names the device `device` ("NUL", "CON"), which DOS
/// knows in any folder, with or without its colon.
bool IsDevice(std::string_view target, std::string_view device);

/// Opens a redirection's target: for input the file must exist ("File not
/// found"); output makes the file anew or, for >>, writes after its last
/// byte (over a Ctrl-Z that ends it). A read-only file, or a folder, is
/// "Access denied"; a missing folder on the way "Path not found". On a
/// failure *message holds DOS's message and nothing is left open.
bool OpenRedirection(const Redirection& redirection, OpenedStream* out, std::string* message);

/// Closes what OpenRedirection opened (the console is left alone).
void CloseStream(OpenedStream* stream);

#endif  // QX_SHELL_REDIRECTION_H
