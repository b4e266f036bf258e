// Scratch files, their removal on every way out, and the rewrite of a file,
// alone or with the old file kept as its backup.
#include "host/replace_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "host/dos_files.h"
#include "host/dos_paths.h"
#include "host/host_files.h"

namespace {

constexpr std::string_view kScratchPrefix = ".qx-";
const int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The table the signal handler reads: a path is copied into a slot before
// `used` is set, and `used` is cleared before the slot is reused, so the
// handler never sees half a path. Each slot names the process it belongs to:
// a child between fork and exec inherits the handler and the table, and
// must not remove its parent's files.
struct Slot {
  volatile sig_atomic_t used = 0;
  pid_t owner = 0;
  char path[PATH_MAX] = {};
};
Slot g_slots[kMaxScratchFiles];
int g_held = 0;  // slots in use, outside the handler
struct sigaction g_saved[NSIG] = {};
bool g_installed[NSIG] = {};

void OnEndSignal(int sig) {
  int saved_errno = errno;
  RemoveOwnScratchFiles();
  // SA_RESETHAND put the default action back: raised again, the signal
  // ends the process as soon as the handler returns, as it would have.
  ::raise(sig);
  errno = saved_errno;
}

// While a scratch file is held, each ending signal whose action is the
// default one removes it first. A signal the program handles itself (the
// terminal's handlers end through EndProcessBySignal, which removes them)
// or ignores is left as it is.
void HoldHandlers() {
  if (g_held++ > 0) return;
  for (int sig : kEndSignals) {
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction ours {};
    ours.sa_handler = OnEndSignal;
    sigemptyset(&ours.sa_mask);
    for (int other : kEndSignals) sigaddset(&ours.sa_mask, other);
    ours.sa_flags = SA_RESETHAND | SA_RESTART;
    g_installed[sig] = ::sigaction(sig, &ours, &g_saved[sig]) == 0;
  }
}

void ReleaseHandlers() {
  if (g_held == 0 || --g_held > 0) return;
  for (int sig : kEndSignals) {
    if (!g_installed[sig]) continue;
    g_installed[sig] = false;
    struct sigaction current {};
    // Only our own handler is put back; one installed since stays.
    if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == OnEndSignal)
      ::sigaction(sig, &g_saved[sig], nullptr);
  }
}

// Takes a slot for `path`: -1 when the table is full or the path too long.
int TakeSlot(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kMaxScratchFiles; ++i) {
    if (g_slots[i].used) continue;
    g_slots[i].owner = ::getpid();
    std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
    g_slots[i].used = 1;
    HoldHandlers();
    return i;
  }
  return -1;
}

void FreeSlot(int slot) {
  if (slot < 0 || !g_slots[slot].used) return;
  g_slots[slot].used = 0;
  ReleaseHandlers();
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Writes `bytes` whole: at `*offset` (moved on) when given, else at the
// file's own position. A write that makes no progress is kDiskFull.
DosError WriteAll(int fd, std::string_view bytes, off_t* offset = nullptr) {
  while (!bytes.empty()) {
    ssize_t n = offset == nullptr ? ::write(fd, bytes.data(), bytes.size())
                                  : ::pwrite(fd, bytes.data(), bytes.size(), *offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosErrorFromErrno(errno);
    if (n == 0) return DosError::kDiskFull;
    bytes.remove_prefix(static_cast<size_t>(n));
    if (offset != nullptr) *offset += n;
  }
  return DosError::kNone;
}

DosError WriteAt(int fd, std::string_view bytes, off_t offset) {
  return WriteAll(fd, bytes, &offset);
}

DosError ReadAll(int fd, std::string* bytes) {
  bytes->clear();
  char buffer[64 * 1024];
  for (off_t at = 0;;) {
    ssize_t n = ReadHostAt(fd, buffer, sizeof buffer, at);
    if (n < 0) return DosErrorFromErrno(errno);
    bytes->append(buffer, static_cast<size_t>(n));
    if (n < static_cast<ssize_t>(sizeof buffer)) return DosError::kNone;
    at += n;
  }
}

// Writes `bytes` over the file itself: its name, links and inode stay. The
// old bytes are read first and put back when any step fails, so a full disk
// leaves the file as it was.
DosError WriteInPlace(const std::string& target, std::string_view bytes) {
  int fd = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return DosErrorFromErrno(errno);
  std::string old;
  DosError error = ReadAll(fd, &old);
  if (error == DosError::kNone) {
    error = WriteAt(fd, bytes, 0);
    if (error == DosError::kNone && bytes.size() < old.size() &&
        ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
      error = DosErrorFromErrno(errno);
    if (error == DosError::kNone && ::fsync(fd) != 0) error = DosErrorFromErrno(errno);
    if (error != DosError::kNone) {
      // The old bytes fit where they were: the blocks are the file's already.
      (void)WriteAt(fd, old, 0);
      (void)!::ftruncate(fd, static_cast<off_t>(old.size()));
      (void)!::fsync(fd);
    }
  }
  if (::close(fd) != 0 && error == DosError::kNone) error = DosErrorFromErrno(errno);
  return error;
}

// Stale files are looked for at most every few seconds per folder: a COPY of
// many files into one folder makes a scratch file for each, and reading a
// large folder each time would make it quadratic.
void SweepNowAndThen(const std::string& folder) {
  using Clock = std::chrono::steady_clock;
  static std::map<std::string, Clock::time_point> swept;
  const Clock::time_point now = Clock::now();
  auto [at, first] = swept.try_emplace(folder, now);
  if (!first && now - at->second < std::chrono::seconds(5)) return;
  at->second = now;
  if (swept.size() > 64) swept.clear();
  RemoveStaleScratchFiles(folder);
}

constexpr size_t kCopyChunk = 256 * 1024;

// Copies the file `from` to the new file `to` (which must not exist), with
// its mode, flushed to the disk; on any failure `to` is removed.
DosError CopyFile(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return DosErrorFromErrno(errno);
  struct stat st {};
  if (::fstat(in, &st) != 0) {
    DosError error = DosErrorFromErrno(errno);
    ::close(in);
    return error;
  }
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   st.st_mode & 07777);
  if (out < 0) {
    DosError error = DosErrorFromErrno(errno);
    ::close(in);
    return error;
  }
  auto buffer = std::make_unique<char[]>(kCopyChunk);
  DosError error = DosError::kNone;
  for (off_t offset = 0;;) {
    ssize_t n = ReadHostAt(in, buffer.get(), kCopyChunk, offset);
    if (n < 0) error = DosErrorFromErrno(errno);
    if (n <= 0) break;
    error = WriteAll(out, std::string_view(buffer.get(), static_cast<size_t>(n)));
    if (error != DosError::kNone) break;
    offset += n;
  }
  if (error == DosError::kNone && ::fsync(out) != 0) error = DosErrorFromErrno(errno);
  if (::close(out) != 0 && error == DosError::kNone) error = DosErrorFromErrno(errno);
  ::close(in);
  if (error != DosError::kNone) ::unlink(to.c_str());
  return error;
}

// Makes `to` (which must not exist) a second name of the file `from`, or,
// where the host refuses a link (another file system, or one without
// links), a copy of it with its mode.
DosError LinkOrCopy(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return DosError::kNone;
  if (errno != EXDEV && errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
    return DosErrorFromErrno(errno);
  return CopyFile(from, to);
}

}  // namespace

bool IsScratchName(std::string_view name, pid_t* pid) {
  if (name.substr(0, kScratchPrefix.size()) != kScratchPrefix) return false;
  name.remove_prefix(kScratchPrefix.size());
  size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos) return false;
  for (char c : name.substr(0, dash))
    if (c < 'a' || c > 'z') return false;
  name.remove_prefix(dash + 1);
  dash = name.find('-');
  if (dash == std::string_view::npos) return false;
  std::string_view number = name.substr(0, dash);
  if (!AllDigits(number) || number.size() > 9 || !AllDigits(name.substr(dash + 1))) return false;
  if (pid != nullptr) *pid = static_cast<pid_t>(std::atol(std::string(number).c_str()));
  return true;
}

int RemoveStaleScratchFiles(const std::string& folder) {
  // The folder's names as the DOS layer keeps them (read again when the
  // folder has changed), so a start-up that has just listed the folder does
  // not read it a second time.
  std::shared_ptr<const FolderNames> names = SharedNamesOfFolder(folder);
  if (names == nullptr) return 0;
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  int removed = 0;
  for (size_t i = 0; i < names->size(); ++i) {
    const std::string name(names->HostName(i));
    pid_t pid = 0;
    if (!IsScratchName(name, &pid) || pid <= 0 || pid == ::getpid()) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
      continue;
    if (::unlinkat(fd, name.c_str(), 0) == 0) ++removed;
  }
  ::close(fd);
  return removed;
}

void RemoveOwnScratchFiles() {
  const pid_t self = ::getpid();
  for (Slot& slot : g_slots) {
    if (!slot.used || slot.owner != self) continue;
    ::unlink(slot.path);
    slot.used = 0;
  }
}

DosError ScratchFile::Make(const std::string& folder, std::string_view kind,
                           const std::string* link_target) {
  Remove();
  SweepNowAndThen(folder);
  const std::string stem = folder + (folder.ends_with('/') ? "" : "/") +
                           std::string(kScratchPrefix) + std::string(kind) + "-" +
                           std::to_string(::getpid()) + "-";
  for (int attempt = 0;; ++attempt) {
    path_ = stem + std::to_string(attempt);
    // In the table before it exists, so no moment is left uncovered.
    slot_ = TakeSlot(path_);
    bool made;
    if (link_target != nullptr) {
      made = ::symlink(link_target->c_str(), path_.c_str()) == 0;
    } else {
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      made = fd_ >= 0;
    }
    if (made) return DosError::kNone;
    int failed = errno;
    FreeSlot(slot_);
    slot_ = -1;
    path_.clear();
    if (failed != EEXIST || attempt == 100) return DosErrorFromErrno(failed);
  }
}

DosError ScratchFile::Create(const std::string& folder, std::string_view kind) {
  return Make(folder, kind, nullptr);
}

DosError ScratchFile::CreateLink(const std::string& folder, std::string_view kind,
                                 const std::string& link_target) {
  return Make(folder, kind, &link_target);
}

DosError ScratchFile::TakeModeOf(const struct stat& old) {
  if (fd_ < 0) return DosError::kBadFileNumber;
  if (::fchmod(fd_, old.st_mode & 07777) != 0) return DosErrorFromErrno(errno);
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    (void)!::fchown(fd_, old.st_uid, old.st_gid);
    // A change of owner clears the set-id bits: put them back where allowed.
    (void)!::fchmod(fd_, old.st_mode & 07777);
  }
  return DosError::kNone;
}

DosError ScratchFile::Write(std::string_view bytes) { return WriteAll(fd_, bytes); }

DosError ScratchFile::PutInPlace(const std::string& target) {
  if (path_.empty()) return DosError::kBadFileNumber;
  DosError error = DosError::kNone;
  if (fd_ >= 0) {
    if (::fsync(fd_) != 0) error = DosErrorFromErrno(errno);
    if (::close(fd_) != 0 && error == DosError::kNone) error = DosErrorFromErrno(errno);
    fd_ = -1;
  }
  if (error == DosError::kNone && ::rename(path_.c_str(), target.c_str()) != 0)
    error = DosErrorFromErrno(errno);
  if (error == DosError::kNone) {
    FreeSlot(slot_);
    slot_ = -1;
    path_.clear();
  }
  Remove();
  return error;
}

void ScratchFile::Remove() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!path_.empty()) ::unlink(path_.c_str());
  FreeSlot(slot_);
  slot_ = -1;
  path_.clear();
}

DosError ReplaceFile(const std::string& target, std::string_view bytes, std::string_view kind,
                     ReplaceRefusal* refused) {
  ReplaceRefusal ignored;
  if (refused == nullptr) refused = &ignored;
  refused->host_path.clear();

  // A link is written where it leads, and stays a link; the file keeps its
  // host name because the rename goes to that very name.
  std::string file;
  if (DosError error = FileToReplace(target, &file); error != DosError::kNone) return error;
  struct stat old {};
  const bool existed = ::stat(file.c_str(), &old) == 0;
  const std::string folder = HostFolderOf(file);
  if (DosError error = CheckChange(file, FileChange::kWriteInPlace); error != DosError::kNone) {
    refused->host_path = existed ? file : folder;
    return error;
  }
  struct stat folder_info {};
  if (::stat(folder.c_str(), &folder_info) != 0 || !S_ISDIR(folder_info.st_mode))
    return DosError::kPathNotFound;
  const bool folder_writable = !IsReadOnly(folder_info);
  if (existed && (old.st_nlink > 1 || !folder_writable)) {
    DosError error = WriteInPlace(file, bytes);
    if (error != DosError::kNone) refused->host_path = file;
    return error;
  }

  ScratchFile beside;
  DosError error = beside.Create(folder, kind);
  if (error == DosError::kPermissionDenied && existed) {
    // The host refused the file beside (a folder the user may not write):
    // the file itself may still take the bytes.
    error = WriteInPlace(file, bytes);
    if (error != DosError::kNone) refused->host_path = file;
    return error;
  }
  if (error != DosError::kNone) {
    refused->host_path = folder;
    return error;
  }
  if (existed) error = beside.TakeModeOf(old);
  if (error == DosError::kNone) error = beside.Write(bytes);
  if (error == DosError::kNone) error = beside.PutInPlace(file);
  if (error != DosError::kNone) refused->host_path = file;
  return error;
}

DosError FileToReplace(const std::string& host_path, std::string* file) {
  struct stat st {};
  if (::lstat(host_path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
      ::stat(host_path.c_str(), &st) == 0)
    return RealHostPath(host_path, file);
  *file = host_path;
  return DosError::kNone;
}

Replacement ReplaceKeepingBackup(ScratchFile* scratch, const std::string& target,
                                 const std::string& backup, std::string_view kind,
                                 const std::function<bool(const std::string& old)>& keep_backup) {
  auto fail = [scratch](DosError error, bool at_backup) {
    scratch->Remove();
    return Replacement{error, at_backup, false};
  };
  struct stat old {};
  if (::stat(target.c_str(), &old) != 0) return fail(DosErrorFromErrno(errno), false);
  if (DosError error = scratch->TakeModeOf(old); error != DosError::kNone)
    return fail(error, false);
  struct stat there {};
  if (::stat(backup.c_str(), &there) == 0 && IsReadOnly(there))
    return fail(DosError::kFileAlreadyExists, true);

  // A second name of the old file, beside the backup, under a scratch name
  // (a signal removes it): its content decides, since another process may
  // have put a new file in place meanwhile.
  ScratchFile second;
  if (DosError error = second.Create(HostFolderOf(backup), kind); error != DosError::kNone)
    return fail(error, true);
  ::unlink(second.path().c_str());
  if (DosError error = LinkOrCopy(target, second.path()); error != DosError::kNone)
    return fail(error, true);
  // Whether a backup is there now, not at the start: another process may
  // have made one, and put its new file in place.
  Replacement done;
  if (::stat(backup.c_str(), &there) != 0 || !keep_backup(second.path())) {
    if (::rename(second.path().c_str(), backup.c_str()) != 0)
      return fail(DosErrorFromErrno(errno), true);
    done.backup_made = true;
  }
  // Gone after the rename; still there when the backup was already a name
  // of this very file (the rename then does nothing) or when it is kept.
  second.Remove();
  if (DosError error = scratch->PutInPlace(target); error != DosError::kNone)
    return fail(error, false);
  return done;
}
