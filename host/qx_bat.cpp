// The QX.BAT records and their write.
#include "host/qx_bat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "host/dos_paths.h"

namespace {

constexpr std::string_view kEchoOff = "@ECHO OFF";

DosError LastError() { return DosErrorFromErrno(errno); }

DosError WriteWhole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastError();
    if (n == 0) return DosError::kDiskFull;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return DosError::kNone;
}

// Reads up to `limit` bytes of the host file from its start.
DosError ReadHead(const std::string& host_path, size_t limit, std::string* head) {
  int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return LastError();
  head->assign(limit, '\0');
  size_t got = 0;
  while (got < limit) {
    ssize_t n = ::read(fd, head->data() + got, limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int read_errno = errno;
      ::close(fd);
      return DosErrorFromErrno(read_errno);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  head->resize(got);
  return DosError::kNone;
}

// Copies the bytes from `offset` on of the file `from` to `to_fd`.
DosError CopyTail(const std::string& from, off_t offset, int to_fd) {
  int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return LastError();
  DosError error = DosError::kNone;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = LastError();
    if (n <= 0) break;
    error = WriteWhole(to_fd, std::string_view(buffer, static_cast<size_t>(n)));
    if (error != DosError::kNone) break;
    offset += n;
  }
  ::close(fd);
  return error;
}

// Makes a new file of a name no one else has in `folder` (".qx-bat-PID-N",
// hidden from DOS listings as every dot-name is): two menus writing at once
// each get their own, and no file already there is touched.
int CreateTemp(const std::string& folder, std::string* temp) {
  for (int attempt = 0;; ++attempt) {
    *temp = folder + "/.qx-bat-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    int fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST || attempt == 100) return fd;
  }
}

// The new contents go to a new file beside `target`, then replace it.
DosError WriteBeside(const std::string& target, const std::string& folder, std::string_view form,
                     const struct stat* old) {
  std::string temp;
  int fd = CreateTemp(folder, &temp);
  if (fd < 0) return LastError();
  DosError error = DosError::kNone;
  if (old != nullptr) {
    // The file keeps its mode, and its owner where the host lets us.
    if (::fchmod(fd, old->st_mode & 07777) != 0) error = LastError();
    if (old->st_uid != ::geteuid() || old->st_gid != ::getegid())
      (void)!::fchown(fd, old->st_uid, old->st_gid);
  }
  if (error == DosError::kNone) error = WriteWhole(fd, form);
  if (error == DosError::kNone && old != nullptr && old->st_size > static_cast<off_t>(kQxBatSize))
    error = CopyTail(target, static_cast<off_t>(kQxBatSize), fd);
  if (error == DosError::kNone && ::fsync(fd) != 0) error = LastError();
  if (::close(fd) != 0 && error == DosError::kNone) error = LastError();
  if (error == DosError::kNone && ::rename(temp.c_str(), target.c_str()) != 0)
    error = LastError();
  if (error != DosError::kNone) ::unlink(temp.c_str());
  return error;
}

}  // namespace

std::string QxBatRecord(std::string_view text) {
  std::string record(text.substr(0, kQxBatRecordText));
  record.resize(kQxBatRecordText, ' ');
  record += "\r\n";
  return record;
}

std::string QxBatParameters(std::string_view typed) {
  std::string out;
  for (char c : typed) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

std::string QxBatQuietForm(std::string_view home_dir) {
  std::string form = QxBatRecord(kEchoOff);
  form += QxBatRecord(std::string(home_dir) + std::string(kQxBatMenuCommand));
  for (int n = 3; n <= kQxBatRecords; ++n) form += QxBatRecord("");
  return form;
}

std::string QxBatLaunchForm(std::string_view home_dir, std::string_view call_line) {
  std::string form = QxBatRecord(kEchoOff);
  form += QxBatRecord(std::string(home_dir) + std::string(kQxBatMenuCommand));
  form += QxBatRecord(call_line);
  form += QxBatRecord("PAUSE");
  for (int n = 5; n < kQxBatRecords; ++n) form += QxBatRecord("");
  form += QxBatRecord(std::string(home_dir) + std::string(kQxBatRestartCommand));
  return form;
}

bool IsMenuQxBat(std::string_view bytes) {
  if (bytes.size() < 2 * kQxBatRecordSize || bytes.substr(0, kQxBatRecordSize) != QxBatRecord(kEchoOff))
    return false;
  std::string_view record2 = bytes.substr(kQxBatRecordSize, kQxBatRecordSize);
  if (record2.substr(kQxBatRecordText) != "\r\n") return false;
  std::string_view text = record2.substr(0, kQxBatRecordText);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text.size() > kQxBatMenuCommand.size() &&
         text.substr(text.size() - kQxBatMenuCommand.size()) == kQxBatMenuCommand;
}

DosError WriteQxBat(std::string_view home_dir, std::string_view form) {
  if (form.size() != kQxBatSize) return DosError::kBadRecordNumber;
  ResolvedPath path;
  DosError error = ResolveDosPath(std::string(home_dir) + "QX.BAT", &path);
  if (error != DosError::kNone) return error;

  // A QX.BAT that is a link is written where it leads, and stays a link.
  std::string target = path.host_path;
  struct stat old {};
  bool existed = path.exists && ::stat(target.c_str(), &old) == 0;
  if (existed) {
    if (!S_ISREG(old.st_mode) || (old.st_mode & S_IWUSR) == 0) return DosError::kPermissionDenied;
    char real[PATH_MAX];
    if (::realpath(target.c_str(), real) == nullptr) return LastError();
    target = real;
  }
  size_t slash = target.find_last_of('/');
  std::string folder = slash == 0 ? "/" : target.substr(0, slash);
  struct stat folder_info {};
  if (::stat(folder.c_str(), &folder_info) != 0) return DosError::kPathNotFound;
  // The owner-write bit decides, for root too, as it does for every DOS file.
  if ((folder_info.st_mode & S_IWUSR) == 0) return DosError::kPermissionDenied;

  return WriteBeside(target, folder, form, existed ? &old : nullptr);
}

DosError PrepareQxBat(std::string_view home_dir, QxBatPrepared* what) {
  *what = QxBatPrepared::kKept;
  ResolvedPath path;
  DosError error = ResolveDosPath(std::string(home_dir) + "QX.BAT", &path);
  if (error != DosError::kNone) return error;
  const std::string quiet = QxBatQuietForm(home_dir);
  if (path.exists) {
    std::string head;
    error = ReadHead(path.host_path, kQxBatSize, &head);
    if (error != DosError::kNone) return error;
    if (!IsMenuQxBat(head) || head == quiet) return DosError::kNone;
  }
  error = WriteQxBat(home_dir, quiet);
  if (error == DosError::kNone)
    *what = path.exists ? QxBatPrepared::kRewritten : QxBatPrepared::kCreated;
  return error;
}
