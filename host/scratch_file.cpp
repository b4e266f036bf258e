// Scratch files beside the files they replace.
#include "host/scratch_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::string_view kScratchStart = ".qx-";
// Attempts at a free name before the creation gives up.
constexpr int kMostAttempts = 100;

std::string ScratchPrefix(std::string_view kind) {
  return std::string(kScratchStart) + std::string(kind) + "-";
}

DosError LastError() { return DosErrorFromErrno(errno); }

// Opens a file for reading; -1 when it cannot be.
int OpenToRead(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

// Reads up to `size` bytes at `offset`: how many were read, -1 on failure.
ssize_t ReadAt(int fd, char* into, size_t size, off_t offset) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::pread(fd, into + got, size - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

DosError WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastError();
    if (n == 0) return DosError::kDiskFull;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return DosError::kNone;
}

constexpr size_t kCopyChunk = 256 * 1024;

DosError CopyFile(const std::string& from, const std::string& to) {
  int in = OpenToRead(from);
  if (in < 0) return LastError();
  struct stat st {};
  if (::fstat(in, &st) != 0) {
    DosError error = LastError();
    ::close(in);
    return error;
  }
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   st.st_mode & 07777);
  if (out < 0) {
    DosError error = LastError();
    ::close(in);
    return error;
  }
  auto buffer = std::make_unique<char[]>(kCopyChunk);
  DosError error = DosError::kNone;
  for (off_t offset = 0;;) {
    ssize_t n = ReadAt(in, buffer.get(), kCopyChunk, offset);
    if (n < 0) error = LastError();
    if (n <= 0) break;
    error = WriteAll(out, buffer.get(), static_cast<size_t>(n));
    if (error != DosError::kNone) break;
    offset += n;
  }
  if (error == DosError::kNone && ::fsync(out) != 0) error = LastError();
  if (::close(out) != 0 && error == DosError::kNone) error = LastError();
  ::close(in);
  if (error != DosError::kNone) ::unlink(to.c_str());
  return error;
}

}  // namespace

int CreateScratchFile(const std::string& host_folder, std::string_view kind,
                      std::string* host_path) {
  const std::string start = host_folder + "/" + ScratchPrefix(kind) + std::to_string(::getpid()) + "-";
  for (int attempt = 0;; ++attempt) {
    *host_path = start + std::to_string(attempt);
    int fd = ::open(host_path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST || attempt == kMostAttempts) return fd;
  }
}

bool RemoveScratchFile(const std::string& host_path) { return ::unlink(host_path.c_str()) == 0; }

bool IsScratchName(std::string_view name, std::string_view kind, int64_t* pid) {
  const std::string prefix = ScratchPrefix(kind);
  if (!name.starts_with(prefix)) return false;
  name.remove_prefix(prefix.size());
  size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size()) return false;
  auto digits = [](std::string_view text) {
    return text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!digits(name.substr(0, dash)) || !digits(name.substr(dash + 1))) return false;
  auto [end, error] = std::from_chars(name.data(), name.data() + dash, *pid);
  return error == std::errc() && *pid > 0;
}

void RemoveStaleScratch(const std::string& host_folder, std::string_view kind) {
  DIR* dir = ::opendir(host_folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    int64_t pid = 0;
    if (!IsScratchName(entry->d_name, kind, &pid)) continue;
    // Only a process that is gone leaves a scratch file for good; one that
    // runs (ours, or another menu's at the same time) is still writing it.
    if (pid == ::getpid() || pid > INT32_MAX) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    stale.push_back(host_folder + "/" + entry->d_name);
  }
  ::closedir(dir);
  for (const std::string& path : stale) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  }
}

DosError LinkOrCopy(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return DosError::kNone;
  if (errno != EXDEV && errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
    return LastError();
  return CopyFile(from, to);
}

bool SameLeadingBytes(const std::string& host_path, const std::string& other, int64_t length) {
  int a = OpenToRead(host_path);
  int b = a < 0 ? -1 : OpenToRead(other);
  bool same = a >= 0 && b >= 0;
  auto buffer_a = std::make_unique<char[]>(kCopyChunk);
  auto buffer_b = std::make_unique<char[]>(kCopyChunk);
  for (off_t offset = 0; same && offset < length;) {
    size_t want = static_cast<size_t>(std::min<int64_t>(length - offset, kCopyChunk));
    ssize_t got_a = ReadAt(a, buffer_a.get(), want, offset);
    ssize_t got_b = ReadAt(b, buffer_b.get(), want, offset);
    same = got_a == static_cast<ssize_t>(want) && got_b == got_a &&
           std::memcmp(buffer_a.get(), buffer_b.get(), want) == 0;
    offset += static_cast<off_t>(want);
  }
  if (a >= 0) ::close(a);
  if (b >= 0) ::close(b);
  return same;
}

DosError ReadHostBytes(const std::string& host_path, int64_t offset, size_t size,
                       std::string* bytes) {
  int fd = OpenToRead(host_path);
  if (fd < 0) return LastError();
  bytes->assign(size, '\0');
  ssize_t got = ReadAt(fd, bytes->data(), size, static_cast<off_t>(offset));
  DosError error = got < 0 ? LastError() : DosError::kNone;
  ::close(fd);
  bytes->resize(got < 0 ? 0 : static_cast<size_t>(got));
  return error;
}

bool HostFileSize(const std::string& host_path, int64_t* size) {
  struct stat st {};
  if (::stat(host_path.c_str(), &st) != 0) return false;
  *size = st.st_size;
  return true;
}

DosError RealHostPath(const std::string& host_path, std::string* real) {
  char resolved[PATH_MAX];
  if (::realpath(host_path.c_str(), resolved) == nullptr) return LastError();
  *real = resolved;
  return DosError::kNone;
}

Replacement ReplaceKeepingBackup(const std::string& scratch, const std::string& target,
                                 const std::string& backup, std::string_view kind,
                                 const std::function<bool(const std::string& old)>& keep_backup) {
  auto fail = [&scratch](DosError error, bool at_backup) {
    ::unlink(scratch.c_str());
    return Replacement{error, at_backup, false};
  };
  struct stat old {};
  if (::stat(target.c_str(), &old) != 0) return fail(LastError(), false);
  (void)::chmod(scratch.c_str(), old.st_mode & 07777);
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
    (void)!::chown(scratch.c_str(), old.st_uid, old.st_gid);
  // The owner-write bit decides, for root too, as it does for every DOS file.
  struct stat there {};
  if (::stat(backup.c_str(), &there) == 0 && (there.st_mode & S_IWUSR) == 0)
    return fail(DosError::kFileAlreadyExists, true);

  // A second name of the old file, beside the backup: its content decides,
  // since another process may have put a new file in place meanwhile.
  const size_t slash = backup.find_last_of('/');
  const std::string folder = slash == 0 ? "/" : backup.substr(0, slash);
  std::string second;
  int fd = CreateScratchFile(folder, kind, &second);
  if (fd < 0) return fail(LastError(), true);
  ::close(fd);
  ::unlink(second.c_str());
  if (DosError error = LinkOrCopy(target, second); error != DosError::kNone)
    return fail(error, true);
  // Whether a backup is there now, not at the start: another process may
  // have made one, and put its new file in place.
  Replacement done;
  if (::stat(backup.c_str(), &there) == 0 && keep_backup(second)) {
    ::unlink(second.c_str());
  } else if (::rename(second.c_str(), backup.c_str()) != 0) {
    DosError error = LastError();
    ::unlink(second.c_str());
    return fail(error, true);
  } else {
    // Were the backup already a name of this very file (another process
    // made it so a moment ago), the rename did nothing and left this name.
    ::unlink(second.c_str());
    done.backup_made = true;
  }
  if (::rename(scratch.c_str(), target.c_str()) != 0) return fail(LastError(), false);
  return done;
}
