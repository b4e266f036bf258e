// Finding what a command word names: a program or batch file on a DOS drive,
// else a host program on the host's PATH.
//
// A name without extension is tried as NAME.COM, NAME.EXE, then NAME.BAT in
// the directory the word gives, or the current directory of its drive when
// it gives none (host/dos_paths.h resolves the DOS path). A name with one of
// those extensions is tried as it stands; any other extension cannot run. A
// name with a directory and no extension that is a host program (an ELF
// file or a "#!" script) runs as it stands. A bare name (no drive, no directory) that none of these finds is then looked
// for on PATH, so a batch file can call the host's own tools.
#ifndef QX_SHELL_COMMAND_LOOKUP_H
#define QX_SHELL_COMMAND_LOOKUP_H

#include <string>
#include <string_view>
#include <vector>

#include "shell/interpreter.h"

/// Looks `word` up as described above. Never fails: an unresolvable path or
/// a drive that is not mapped is kNotFound, as DOS says "Bad command or file
/// name" for it. A bare name is looked for in each DOS directory of
/// `path_value` (the batch's PATH, see DosPathDirectories) after the current
/// directory, before the host's PATH.
Command FindCommand(std::string_view word, std::string_view path_value = {});

/// The DOS directories of a PATH value, in order: its ";"-parts that are DOS
/// paths ("C:\DOS", "\BIN", "D:"). A part holding a "/", or a ":" anywhere
/// but after a drive letter, is a host search list instead ("/usr/bin:/bin",
/// as the host's own PATH is inherited), and empty parts are nothing.
std::vector<std::string> DosPathDirectories(std::string_view path_value);

/// The host search list of a PATH value: its host parts joined by ":", ""
/// when it has none ("C:\DOS;/usr/bin:/bin" gives "/usr/bin:/bin").
std::string HostPathList(std::string_view path_value);

/// What a found .COM or .EXE file is, from its first bytes and mode bits: an
/// ELF file or "#!" script with a run bit set is kHostProgram, without one
/// kNotExecutable; anything else ("MZ" executables, binary .COM images) is
/// kDosProgram. A .BAT is kBatch, unless it is such a host executable (a
/// script for the shell under a DOS name): then it is kHostProgram or
/// kNotExecutable as a .COM would be.
/// Public for its tests, which call it on its own.
Command::Kind ClassifyFile(const std::string& host_path, std::string_view extension);

/// The host path of `name` on the colon-separated `path_list` (empty
/// entries mean the working directory, as for execvp): the first regular
/// file with a run bit set. Tried as written, then in lower case, since
/// batch files are mostly written in upper case. "" when none.
/// Public for its tests, which call it on its own.
std::string FindOnHostPath(std::string_view name, std::string_view path_list);

#endif  // QX_SHELL_COMMAND_LOOKUP_H
