// The batch line reader: open, seek, read one line, remember, close.
#include "shell/batch_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/dos_channels.h"

namespace {

constexpr size_t kChunk = 512;

// Closes the descriptor when the read of one line is over, on every road.
struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads up to `size` bytes at `offset`; 0 at the end, -1 on a failure.
ssize_t ReadAt(int fd, char* buffer, size_t size, int64_t offset) {
  for (;;) {
    ssize_t got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

BatchFileReader::BatchFileReader(std::string host_path, int64_t offset)
    : host_path_(std::move(host_path)), offset_(offset) {}

ReadResult BatchFileReader::ReadNext(std::string* line) {
  line->clear();
  FileCloser file{::open(host_path_.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return ReadResult::kMissing;

  char buffer[kChunk];
  int64_t position = offset_;
  bool any = false;
  for (;;) {
    ssize_t got = ReadAt(file.fd, buffer, sizeof buffer, position);
    if (got < 0) return ReadResult::kMissing;
    if (got == 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      char c = buffer[i];
      if (c == kCtrlZ) {
        // The end of the file: the offset stays on the Ctrl-Z, so every later
        // read meets it again.
        offset_ = position + i;
        return any ? ReadResult::kLine : ReadResult::kEnd;
      }
      any = true;
      if (c == '\n') {
        offset_ = position + i + 1;
        return ReadResult::kLine;
      }
      if (c == '\r') {
        // CR LF is one line end; the LF may sit in the next chunk.
        int64_t after = position + i + 1;
        char next = 0;
        ssize_t more = i + 1 < got ? 1 : ReadAt(file.fd, &next, 1, after);
        if (i + 1 < got) next = buffer[i + 1];
        offset_ = (more == 1 && next == '\n') ? after + 1 : after;
        return ReadResult::kLine;
      }
      if (c != '\0') line->push_back(c);
    }
    position += got;
  }
  offset_ = position;
  return any ? ReadResult::kLine : ReadResult::kEnd;
}
