// What the file commands (shell/file_commands.cpp, shell/copy_command.cpp,
// shell/dir_command.cpp) share: their messages, host paths of the entries
// they found, and a file read in pieces.
#ifndef QX_SHELL_FILE_COMMANDS_H
#define QX_SHELL_FILE_COMMANDS_H

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "host/dos_search.h"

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
