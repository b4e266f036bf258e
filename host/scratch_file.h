// A file replaced by a scratch file (host/replace_file.h) while the file
// that was there becomes its backup, and the few looks at host files that
// decision needs.
#ifndef QX_HOST_SCRATCH_FILE_H
#define QX_HOST_SCRATCH_FILE_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/dos_error.h"
#include "host/replace_file.h"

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

/// Puts the whole scratch file in the place of `target`, by one rename
/// (ScratchFile::PutInPlace), so that `target` names a whole file at every
/// moment, the old or the new. The file that was there becomes `backup`
/// first, by a second name of it made beside the backup (a hard link, or a
/// copy) and renamed there, unless a backup is there by then and
/// `keep_backup` says of that second name (the very file that would become
/// the backup) that it holds nothing worth keeping over it. The new file
/// takes the old one's mode, and its owner where the host lets us. A
/// read-only backup is not replaced: kFileAlreadyExists, as DOS gives. On
/// any failure the scratch file is removed and `target` and `backup` are as
/// they were.
Replacement ReplaceKeepingBackup(ScratchFile* scratch, const std::string& target,
                                 const std::string& backup, std::string_view kind,
                                 const std::function<bool(const std::string& old)>& keep_backup);

#endif  // QX_HOST_SCRATCH_FILE_H
