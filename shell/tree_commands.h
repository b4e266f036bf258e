// DOS's external commands for files and whole trees of them: XCOPY, MOVE,
// DELTREE and ATTRIB (shell/tree_commands.cpp), and what they share that is
// worth testing on its own.
//
// They are programs on DOS, so they set ERRORLEVEL as those programs did:
// XCOPY 0 when all went well, 1 when no file was found, 4 for a command
// line or a destination it cannot take, 5 when a file could not be
// written; MOVE and ATTRIB 0, or 1 after an error; DELTREE 0.
#ifndef QX_SHELL_TREE_COMMANDS_H
#define QX_SHELL_TREE_COMMANDS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos_error.h"

/// A command's tail as its words and its switches, the way DOS's external
/// commands read it: the words are parted by the characters `parts` is true
/// for, and each "/" starts a switch ("SRC/S/E" is the word SRC and the
/// switches /S and /E). Switches are upper-cased.
struct ToolArguments {
  std::vector<std::string> words;
  std::vector<std::string> switches;
  bool Has(std::string_view name) const;
};
ToolArguments SplitToolArguments(std::string_view tail, bool (*parts)(char c));

/// XCOPY's /D:date as a DOS packed date: month, day and year parted by
/// "-", "/" or ".", the year in two digits (80 to 99 are 1980 to 1999, 00
/// to 79 the years from 2000) or four (1980 to 2107). False when it is no
/// such date.
bool ParseDosDate(std::string_view text, uint16_t* packed);

/// Copies the host file `from` onto the host path `to`, whole: the bytes go
/// to a file beside `to` that is renamed over it once complete, so a copy
/// that fails (a full disk, an unreadable source) leaves `to` as it was and
/// no part of a new file. A link at `to` is written through. A new file gets
/// the source's mode (a program stays runnable) but is never read-only, as
/// DOS's copies never were; a replaced one keeps its own. With `verify` the
/// copy is read back and compared. Errors: kPermissionDenied (`to` or its
/// folder is read-only, or `to` is no regular file), kDiskFull,
/// kFileNotFound (the source cannot be read), kDeviceIoError (the copy read
/// back differs).
[[nodiscard]] DosError CopyWholeFile(const std::string& from, const std::string& to, bool verify);

#endif  // QX_SHELL_TREE_COMMANDS_H
