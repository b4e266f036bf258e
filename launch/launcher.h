// The parameter prompt and the writing of QX.BAT.
#ifndef QX_LAUNCH_LAUNCHER_H
#define QX_LAUNCH_LAUNCHER_H

#include <string_view>

/// Channel of QX.BAT.
inline constexpr int kBatchChannel = 5;

/// "SYSTEM": writes the quiet form of QX.BAT and ends the process. Anything
/// else: prompts for parameters on row 25 and writes the launch form, then
/// ends the process; returns only when nothing was written (a FillerCell, or
/// Esc at the prompt).
void LaunchProgram(std::string_view Mode);

#endif  // QX_LAUNCH_LAUNCHER_H
