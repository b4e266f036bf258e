// The parameter prompt and the writing of QX.BAT.
#ifndef QX_LAUNCH_LAUNCHER_H
#define QX_LAUNCH_LAUNCHER_H

#include <string_view>

/// "SYSTEM": writes the quiet form of QX.BAT and ends the process with
/// status 0; when QX.BAT cannot be written, ends it with the message on
/// standard error and status 1. Anything else: prompts for parameters on
/// row 25 and writes the launch form, then ends the process with status 0;
/// returns when nothing was written: a FillerCell, Esc (or Ctrl-C) at the
/// prompt, or a program or QX.BAT that cannot be written (a message on row
/// 25, and a key).
/// After a failure QX.BAT is as it was (host/qx_bat.h).
void LaunchProgram(std::string_view Mode);

#endif  // QX_LAUNCH_LAUNCHER_H
