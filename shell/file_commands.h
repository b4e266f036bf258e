// What the file commands (shell/file_commands.cpp, shell/copy_command.cpp,
// shell/dir_command.cpp, shell/tree_commands.cpp) share: their messages,
// host paths of the entries they found, a file read in pieces and the file
// a copy writes.
#ifndef QX_SHELL_FILE_COMMANDS_H
#define QX_SHELL_FILE_COMMANDS_H

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "host/dos_error.h"
#include "host/dos_search.h"
#include "host/replace_file.h"

/// The mode of a file copied anew from one source: the source's, as cp
/// gives it (less the umask), so a program copied stays runnable; but
/// writable, since DOS's copies are never read-only. -1 when the source
/// cannot be looked at: the new file's own mode stays.
int NewFileMode(const std::string& source_host_path);

/// A file that COPY, XCOPY or MOVE writes. The bytes go to a scratch file
/// beside it (a signal that ends qx removes it, and one a killed qx left
/// goes when the folder is next written), which takes its place only once
/// it is whole: a copy that fails (a full disk, a source that cannot be
/// read) leaves the old file as it was and no half of a new one, and a
/// source that is the destination itself is read whole before it is
/// replaced.
class CopyTarget {
 public:
  /// `new_mode`: the mode a new file gets (-1: the scratch file's own); a
  /// file that is replaced keeps its own. A link is written through.
  [[nodiscard]] DosError Open(std::string host_path, int new_mode);
  /// Adds bytes; false once a write failed (Finish says why).
  bool Put(std::string_view bytes);
  /// Puts the file in place; on any failure it is removed and the old one
  /// kept.
  [[nodiscard]] DosError Finish();

 private:
  ScratchFile scratch_;
  std::string path_;
  DosError error_ = DosError::kNone;
};

/// "File not found - NAME".
std::string NotFoundMessage(std::string_view path);

/// The host path of an existing folder's file, by its folder part as
/// written and its entry.
std::string HostPathIn(std::string_view folder, const DosDirEntry& entry);

/// Reads the host file `path` in chunks and hands each to `put`: all of it,
/// or with `text` up to its first Ctrl-Z, so that no file, however big, is
/// held in memory whole. False when the file cannot be opened or read; the
/// first failure `put` reports (false) ends it early.
bool StreamHostFile(const std::string& path, bool text,
                    const std::function<bool(std::string_view)>& put);

/// A printf format and its values as a string (a line of DIR or COPY).
template <typename... Values>
std::string Printed(const char* format, Values... values) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, values...);
  return buffer;
}

#endif  // QX_SHELL_FILE_COMMANDS_H
