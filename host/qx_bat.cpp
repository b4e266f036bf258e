// The QX.BAT records and their write.
#include "host/qx_bat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "host/dos_paths.h"
#include "host/replace_file.h"

namespace {

constexpr std::string_view kEchoOff = "@ECHO OFF";

DosError LastError() { return DosErrorFromErrno(errno); }

// Reads up to `limit` bytes of the host file from its start.
DosError ReadHead(const std::string& host_path, size_t limit, std::string* head) {
  int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return LastError();
  head->clear();
  char buffer[16 * 1024];
  while (head->size() < limit) {
    ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - head->size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int read_errno = errno;
      ::close(fd);
      return DosErrorFromErrno(read_errno);
    }
    if (n == 0) break;
    head->append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return DosError::kNone;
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

DosError WriteQxBat(std::string_view home_dir, std::string_view form, std::string* refused) {
  if (refused != nullptr) refused->clear();
  if (form.size() != kQxBatSize) return DosError::kBadRecordNumber;
  const std::string dos_name = std::string(home_dir) + "QX.BAT";
  ResolvedPath path;
  DosError error = ResolveDosPath(dos_name, &path);
  if (error != DosError::kNone) return error;

  // The records are replaced; whatever follows them in a longer file stays.
  std::string bytes(form);
  if (path.exists) {
    std::string old;
    error = ReadHead(path.host_path, SIZE_MAX, &old);
    if (error != DosError::kNone) {
      if (refused != nullptr) *refused = dos_name;
      return error;
    }
    if (old.size() > kQxBatSize) bytes += old.substr(kQxBatSize);
  }
  ReplaceRefusal refusal;
  error = ReplaceFile(path.host_path, bytes, "bat", &refusal);
  if (refused != nullptr && !refusal.host_path.empty()) {
    // Named as the user knows it: the home's DOS path, or the host path of
    // the file a link leads to.
    const std::string& host = refusal.host_path;
    size_t slash = path.host_path.rfind('/');
    const std::string folder = slash == 0 ? "/" : path.host_path.substr(0, slash);
    *refused = host == path.host_path ? dos_name : host == folder ? std::string(home_dir) : host;
  }
  return error;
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
