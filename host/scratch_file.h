// Scratch files: a new file is written whole under a name of the program's
// own beside the file it is to replace, then renamed over it, so a file is
// never seen half written and a user's file is never taken for ours.
//
// The name is ".qx-KIND-PID-N" (KIND says what it is for, PID is the writing
// process, N counts from 0), created exclusively: a dot-name, which no DOS
// name can be and DOS listings do not show, and one that two processes never
// share.
#ifndef QX_HOST_SCRATCH_FILE_H
#define QX_HOST_SCRATCH_FILE_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/dos_error.h"

/// Creates a new scratch file of `kind` in `host_folder`, open for writing,
/// and sets `*host_path` to it. The file descriptor, or -1 with errno set.
int CreateScratchFile(const std::string& host_folder, std::string_view kind,
                      std::string* host_path);

/// Removes a scratch file this process made.
[[nodiscard]] bool RemoveScratchFile(const std::string& host_path);

/// True when `name` is a scratch file name of `kind`; `*pid` gets its PID.
bool IsScratchName(std::string_view name, std::string_view kind, int64_t* pid);

/// Removes the scratch files of `kind` in `host_folder` whose process is
/// gone (killed while it wrote one). Files of a process still running, and
/// every other name, are left alone.
void RemoveStaleScratch(const std::string& host_folder, std::string_view kind);

/// Makes `to` (which must not exist) a second name of the file `from`, or,
/// where the host refuses a link (another file system, or one without
/// links), a copy of it with its mode.
[[nodiscard]] DosError LinkOrCopy(const std::string& from, const std::string& to);

/// True when the file at `host_path` begins with exactly the `length` bytes
/// the file at `other` begins with; false when either is shorter or cannot
/// be read.
bool SameLeadingBytes(const std::string& host_path, const std::string& other, int64_t length);

/// Reads `size` bytes from byte `offset` of a host file into `*bytes`;
/// fewer where the file ends sooner.
[[nodiscard]] DosError ReadHostBytes(const std::string& host_path, int64_t offset, size_t size,
                                     std::string* bytes);

/// The size of a host file; false when it cannot be looked at.
bool HostFileSize(const std::string& host_path, int64_t* size);

/// The host path with every link resolved (a link is written where it
/// leads, and stays a link).
[[nodiscard]] DosError RealHostPath(const std::string& host_path, std::string* real);

/// How ReplaceKeepingBackup ended.
struct Replacement {
  DosError error = DosError::kNone;
  bool at_backup = false;    // the failure concerns the backup, not the target
  bool backup_made = false;  // the previous target is now the backup
};

/// Puts the whole file `scratch` in the place of `target`, by one rename, so
/// that `target` names a whole file at every moment, the old or the new. The
/// file that was there becomes `backup` first, by a second name of it made
/// beside the backup (a hard link, or a copy) and renamed there, unless a
/// backup is there by then and `keep_backup` says of that second name (the
/// very file that would become the backup) that it holds nothing worth
/// keeping over it. The new file takes the old one's mode, and its owner
/// where the host lets us. A read-only backup is not replaced: kFileAlreadyExists,
/// as DOS gives. On any failure `scratch` is removed and `target` and
/// `backup` are as they were.
Replacement ReplaceKeepingBackup(const std::string& scratch, const std::string& target,
                                 const std::string& backup, std::string_view kind,
                                 const std::function<bool(const std::string& old)>& keep_backup);

#endif  // QX_HOST_SCRATCH_FILE_H
