// A file replaced while the file that was there becomes its backup.
#include "host/scratch_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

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

Replacement ReplaceKeepingBackup(ScratchFile* scratch, const std::string& target,
                                 const std::string& backup, std::string_view kind,
                                 const std::function<bool(const std::string& old)>& keep_backup) {
  auto fail = [scratch](DosError error, bool at_backup) {
    scratch->Remove();
    return Replacement{error, at_backup, false};
  };
  struct stat old {};
  if (::stat(target.c_str(), &old) != 0) return fail(LastError(), false);
  if (DosError error = scratch->TakeModeOf(old); error != DosError::kNone)
    return fail(error, false);
  // The owner-write bit decides, for root too, as it does for every DOS file.
  struct stat there {};
  if (::stat(backup.c_str(), &there) == 0 && (there.st_mode & S_IWUSR) == 0)
    return fail(DosError::kFileAlreadyExists, true);

  // A second name of the old file, beside the backup, under a scratch name
  // (a signal removes it): its content decides, since another process may
  // have put a new file in place meanwhile.
  const size_t slash = backup.find_last_of('/');
  const std::string folder = slash == 0 ? "/" : backup.substr(0, slash);
  ScratchFile second;
  if (DosError error = second.Create(folder, kind); error != DosError::kNone)
    return fail(error, true);
  ::unlink(second.path().c_str());
  if (DosError error = LinkOrCopy(target, second.path()); error != DosError::kNone)
    return fail(error, true);
  // Whether a backup is there now, not at the start: another process may
  // have made one, and put its new file in place.
  Replacement done;
  if (::stat(backup.c_str(), &there) != 0 || !keep_backup(second.path())) {
    if (::rename(second.path().c_str(), backup.c_str()) != 0) return fail(LastError(), true);
    done.backup_made = true;
  }
  // Gone after the rename; still there when the backup was already a name
  // of this very file (the rename then does nothing) or when it is kept.
  second.Remove();
  if (DosError error = scratch->PutInPlace(target); error != DosError::kNone)
    return fail(error, false);
  return done;
}
