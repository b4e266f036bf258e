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

/// How a command changes the file at a host path, for CheckChange.
enum class FileChange {
  kWriteInPlace,  // an existing file written where it is, or a new one made
  kReplace,       // its name made, replaced or removed in its folder
};

/// The read-only rule for one change: kPermissionDenied when the file
/// exists and is read-only or no regular file, or when the change makes,
/// replaces or removes a name in a read-only folder; kNone when it may go
/// ahead.
[[nodiscard]] DosError CheckChange(const std::string& host_path, FileChange change);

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
