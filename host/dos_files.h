// DOS file services by name: delete, rename, and whether a file exists; and
// what makes a host file or folder read-only in DOS terms.
//
// Read-only files are those whose owner-write bit is clear: the mode bits
// decide, not the caller's rights, so this holds for root as well.
#ifndef QX_HOST_DOS_FILES_H
#define QX_HOST_DOS_FILES_H

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "host/dos_error.h"

/// True when a host file's mode makes it read-only (owner-write bit clear).
inline bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

/// True when `host_folder` is a folder whose owner-write bit is clear: no
/// name is made, removed or renamed in it.
bool IsReadOnlyFolder(const std::string& host_folder);

/// Deletes every file that matches `dos_pattern` (wildcards "*" and "?" in
/// its last component, case-blind). kFileNotFound when nothing matches,
/// kPermissionDenied for a read-only file.
[[nodiscard]] DosError DeleteFiles(std::string_view dos_pattern);

/// Renames a file. kFileAlreadyExists when `to` exists (it is never
/// replaced); kFileNotFound when `from` is missing.
[[nodiscard]] DosError RenameFile(std::string_view from, std::string_view to);

/// True when a file (not a folder) exists at `dos_path`.
bool FileExists(std::string_view dos_path);

#endif  // QX_HOST_DOS_FILES_H
