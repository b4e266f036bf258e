// Scratch files of the program's own, and the one way a file is rewritten:
// the new bytes written beside it and renamed over it (ReplaceFile for bytes
// in hand, ScratchFile::PutInPlace for bytes streamed, ReplaceKeepingBackup
// where the old file becomes a backup).
//
// A scratch file is named ".qx-KIND-PID-N" in the folder it is made in
// (KIND a few lower-case letters saying what it is for, PID this process,
// N the first number free), created exclusively, so it is never a name a
// user's file has and two processes never share one; the leading dot hides
// it from DOS listings. While it exists its path is in a fixed table that a
// signal ending the process (SIGINT, SIGTERM, SIGHUP) empties first, and
// that EndProcess empties on every other way out: a kill part-way through a
// write leaves at most the file's old bytes behind, never a scratch file.
// One left by a process that is gone (a SIGKILL, a power cut) is removed the
// next time a scratch file is made in its folder, and by
// RemoveStaleScratchFiles.
#ifndef QX_HOST_REPLACE_FILE_H
#define QX_HOST_REPLACE_FILE_H

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "host/dos_error.h"

/// The most scratch files one process holds at once; one more is made but
/// not removed by a signal.
inline constexpr int kMaxScratchFiles = 16;

/// True when `name` (a file name, no folder) has the form of a scratch file:
/// ".qx-KIND-PID-N". `pid` gets PID.
bool IsScratchName(std::string_view name, pid_t* pid = nullptr);

/// Removes from the host folder `folder` every scratch file (IsScratchName,
/// a file or link, never a folder) whose process is gone (kill(pid, 0) finds
/// no such process). Those of live processes, this one's included, stay.
/// Returns how many went.
int RemoveStaleScratchFiles(const std::string& folder);

/// Removes every scratch file this process holds now. Async-signal-safe:
/// only unlink on the fixed table. The signal handlers and EndProcess call
/// it; callers need not.
void RemoveOwnScratchFiles();

/// One scratch file of this process. Removed when the object goes unless
/// PutInPlace renamed it.
class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile() { Remove(); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  /// Makes a new empty file ".qx-`kind`-PID-N" in the host folder `folder`
  /// (O_EXCL | O_NOFOLLOW, mode 0666 less the umask), open for writing,
  /// after removing the folder's stale scratch files (looked for at most
  /// every few seconds in one folder). Errors from the host:
  /// kPathNotFound, kPermissionDenied (the host refused; the owner-write
  /// bit is for the caller to check), kTooManyFiles, ...
  [[nodiscard]] DosError Create(const std::string& folder, std::string_view kind);
  /// The same for a symbolic link to `link_target` instead of a file.
  [[nodiscard]] DosError CreateLink(const std::string& folder, std::string_view kind,
                                    const std::string& link_target);

  /// The open file (-1 for a link, or when there is none).
  int fd() const { return fd_; }
  /// Its host path; "" when there is none.
  const std::string& path() const { return path_; }

  /// Gives the file the mode of `old` (the stat of the file it will
  /// replace), and its owner where the host allows.
  [[nodiscard]] DosError TakeModeOf(const struct stat& old);

  /// Appends `bytes` whole (a write that makes no progress is kDiskFull).
  [[nodiscard]] DosError Write(std::string_view bytes);

  /// Flushes the file to the disk, closes it and renames it over the host
  /// path `target` (replacing what is there in one step). On any failure the
  /// scratch file is removed and `target` is as it was.
  [[nodiscard]] DosError PutInPlace(const std::string& target);

  /// Closes and removes the file, if there still is one.
  void Remove();

 private:
  DosError Make(const std::string& folder, std::string_view kind,
                const std::string* link_target);
  int fd_ = -1;
  int slot_ = -1;
  std::string path_;
};

/// The host file that a replacement of `host_path` writes: where a link
/// leads (the link stays a link), else `host_path` itself, missing or not.
[[nodiscard]] DosError FileToReplace(const std::string& host_path, std::string* file);

/// Where ReplaceFile failed, for a message that names what refused: the
/// folder when it took no file beside (or no new file), else the file.
struct ReplaceRefusal {
  std::string host_path;  // "" when nothing failed
};

/// Replaces the contents of the host file `target` with `bytes`.
///
/// A link is written through: the file it leads to gets the bytes, and the
/// link stays. An existing file keeps its host name (as it is spelt), its
/// mode and, where the host allows, its owner. The bytes are written to a
/// ScratchFile of `kind` beside the file, flushed to the disk and renamed
/// over it, so after any failure or kill the file is byte for byte what it
/// was (and a missing one stays missing).
///
/// Two cases cannot be renamed over and are written in place instead, the
/// old bytes put back on any failure: a file with other hard links (a rename
/// would leave the other names with the old bytes), and a writable file in
/// a folder that takes no new file (owner-write bit clear). A missing file
/// in such a folder is kPermissionDenied.
///
/// Errors: kPathNotFound (no such folder), kPermissionDenied (the file, or
/// the folder for a new file, is read-only: owner-write bit clear; or not a
/// regular file), kDiskFull, ...; `refused`, when given, names the host path
/// that refused.
[[nodiscard]] DosError ReplaceFile(const std::string& target, std::string_view bytes,
                                   std::string_view kind, ReplaceRefusal* refused = nullptr);

/// How ReplaceKeepingBackup ended.
struct Replacement {
  DosError error = DosError::kNone;
  bool at_backup = false;    // the failure concerns the backup, not the target
  bool backup_made = false;  // the previous target is now the backup
};

/// Puts the whole scratch file in the place of `target` (a file, no link:
/// FileToReplace), by one rename (ScratchFile::PutInPlace), so that `target`
/// names a whole file at every moment, the old or the new. The file that was
/// there becomes `backup` first, by a second name of it made beside the
/// backup (a hard link, or where the host refuses one, a copy with its mode)
/// and renamed there, unless a backup is there by then and `keep_backup`
/// says of that second name (the very file that would become the backup)
/// that it holds nothing worth keeping over it. The new file takes the old
/// one's mode, and its owner where the host lets us. A read-only backup is
/// not replaced: kFileAlreadyExists, as DOS gives. On any failure the
/// scratch file is removed and `target` and `backup` are as they were.
Replacement ReplaceKeepingBackup(ScratchFile* scratch, const std::string& target,
                                 const std::string& backup, std::string_view kind,
                                 const std::function<bool(const std::string& old)>& keep_backup);

#endif  // QX_HOST_REPLACE_FILE_H
