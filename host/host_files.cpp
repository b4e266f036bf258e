// Looks at host files by their host path.
#include "host/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Reads errno, so it has to be called before another system call can change it.
DosError LastError() { return DosErrorFromErrno(errno); }

// Opens a file for reading; -1 when it cannot be.
int OpenToRead(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

constexpr size_t kCompareChunk = 256 * 1024;

}  // namespace

// Uses pread, which leaves the file position of `fd` alone. A failure after some bytes were read
// still returns -1, without telling how many arrived.
ssize_t ReadHostAt(int fd, char* into, size_t size, off_t offset) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::pread(fd, into + got, size - got, offset + static_cast<off_t>(got));
    // Tested before the general failure below, or an interrupted read would count as an error.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// When the open fails, `*bytes` keeps its old content; when the read fails, it is left empty.
DosError ReadHostBytes(const std::string& host_path, int64_t offset, size_t size,
                       std::string* bytes) {
  int fd = OpenToRead(host_path);
  if (fd < 0) return LastError();
  bytes->assign(size, '\0');
  ssize_t got = ReadHostAt(fd, bytes->data(), size, static_cast<off_t>(offset));
  // Taken before the close, which may set errno itself.
  DosError error = got < 0 ? LastError() : DosError::kNone;
  ::close(fd);
  // Cuts off the unread zeros: 100 bytes asked for at offset 90 of a 120-byte file leave 30.
  bytes->resize(got < 0 ? 0 : static_cast<size_t>(got));
  return error;
}

// Compares chunk by chunk, so memory use does not grow with `length`: 600000 bytes go as 262144,
// 262144 and 75712. A `length` of 0 gives true once both files open.
bool SameLeadingBytes(const std::string& host_path, const std::string& other, int64_t length) {
  int a = OpenToRead(host_path);
  int b = a < 0 ? -1 : OpenToRead(other);
  bool same = a >= 0 && b >= 0;
  auto buffer_a = std::make_unique<char[]>(kCompareChunk);
  auto buffer_b = std::make_unique<char[]>(kCompareChunk);
  for (off_t offset = 0; same && offset < length;) {
    size_t want = static_cast<size_t>(std::min<int64_t>(length - offset, kCompareChunk));
    ssize_t got_a = ReadHostAt(a, buffer_a.get(), want, offset);
    ssize_t got_b = ReadHostAt(b, buffer_b.get(), want, offset);
    // The counts are checked first, so memcmp sees only bytes that were really read.
    same = got_a == static_cast<ssize_t>(want) && got_b == got_a &&
           std::memcmp(buffer_a.get(), buffer_b.get(), want) == 0;
    offset += static_cast<off_t>(want);
  }
  if (a >= 0) ::close(a);
  if (b >= 0) ::close(b);
  return same;
}

bool HostFileSize(const std::string& host_path, int64_t* size) {
  struct stat st {};
  // stat follows links, so a link gives the size of its target. On failure `*size` is not touched.
  if (::stat(host_path.c_str(), &st) != 0) return false;
  *size = st.st_size;
  return true;
}

DosError RealHostPath(const std::string& host_path, std::string* real) {
  char resolved[PATH_MAX];
  // realpath fails when a part of the path does not exist; `*real` then stays as it was.
  if (::realpath(host_path.c_str(), resolved) == nullptr) return LastError();
  *real = resolved;
  return DosError::kNone;
}
