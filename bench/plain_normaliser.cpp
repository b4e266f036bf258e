// One pass: read 1 MiB at a time, cut lines with memchr, clean each line as
// it is copied into the output buffer, write 1 MiB at a time.
#include "bench/plain_normaliser.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kChunk = 1 << 20;
constexpr size_t kMaxLine = 32767;
constexpr char kCr = '\r', kLf = '\n', kCtrlZ = 26, kTab = '\t', kBlank = ' ';
constexpr std::string_view kTrailer = "@@@\\PGMS";

class Writer {
 public:
  explicit Writer(int fd) : fd_(fd) { buffer_.reserve(kChunk + kMaxLine + 2); }
  bool ok() const { return ok_; }

  // The line cleaned, then CR LF.
  void Line(std::string_view line) {
    size_t start = buffer_.size();
    buffer_.resize(start + line.size() + 2);
    char* to = buffer_.data() + start;
    size_t length = line.size();
    for (size_t i = 0; i < length; ++i) {
      unsigned char c = static_cast<unsigned char>(line[i]);
      to[i] = c < 32 && c != kTab ? kBlank : static_cast<char>(c);
    }
    while (length > 0 && to[length - 1] == kBlank) --length;
    size_t groups = 0;
    while ((groups + 1) * 8 <= length && std::memcmp(to + groups * 8, "        ", 8) == 0) ++groups;
    if (groups > 0) {
      std::memset(to, kTab, groups);
      std::memmove(to + groups, to + groups * 8, length - groups * 8);
      length -= groups * 7;
    }
    to[length] = kCr;
    to[length + 1] = kLf;
    buffer_.resize(start + length + 2);
    if (buffer_.size() >= kChunk) Flush();
  }

  void Flush() {
    size_t at = 0;
    while (ok_ && at < buffer_.size()) {
      ssize_t put = ::write(fd_, buffer_.data() + at, buffer_.size() - at);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) ok_ = false; else at += static_cast<size_t>(put);
    }
    buffer_.clear();
  }

 private:
  int fd_;
  bool ok_ = true;
  std::vector<char> buffer_;
};

}  // namespace

bool PlainNormalise(const std::string& in, const std::string& out, std::string* error) {
  int from = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) {
    *error = in + ": " + std::strerror(errno);
    return false;
  }
  int to = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (to < 0) {
    *error = out + ": " + std::strerror(errno);
    ::close(from);
    return false;
  }
  Writer writer(to);
  std::vector<char> chunk(kChunk);
  std::string line;       // a line that began in an earlier chunk or holds a NUL
  bool after_cr = false;  // the last chunk ended with the CR that ended a line
  bool stop = false;      // the trailer was met
  bool read_failed = false;
  // Writes a whole line, in pieces when it is too long; false at the trailer.
  auto emit = [&](std::string_view whole) {
    do {
      std::string_view piece = whole.substr(0, kMaxLine);
      if (piece.substr(0, kTrailer.size()) == kTrailer) return false;
      writer.Line(piece);
      whole.remove_prefix(piece.size());
    } while (!whole.empty());
    return true;
  };
  while (!stop) {
    ssize_t got = ::read(from, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) read_failed = true;
    if (got <= 0) break;
    std::string_view bytes(chunk.data(), static_cast<size_t>(got));
    size_t ctrl_z = bytes.find(kCtrlZ);
    bool last = ctrl_z != bytes.npos;
    if (last) bytes = bytes.substr(0, ctrl_z);
    const char* data = bytes.data();
    // Adds bytes a to b to `line`, without their NULs.
    auto append = [&](size_t a, size_t b) {
      while (a < b) {
        const void* nul = std::memchr(data + a, '\0', b - a);
        size_t until = nul == nullptr ? b : static_cast<size_t>(static_cast<const char*>(nul) - data);
        line.append(data + a, until - a);
        a = until + 1;
      }
    };
    size_t at = 0;
    if (after_cr && !bytes.empty() && bytes[0] == kLf) at = 1;
    after_cr = false;
    while (at < bytes.size()) {
      const void* cr = std::memchr(data + at, kCr, bytes.size() - at);
      if (cr == nullptr) {
        append(at, bytes.size());
        break;
      }
      size_t end = static_cast<size_t>(static_cast<const char*>(cr) - data);
      // A CR right after an LF of the line belongs to the line.
      bool lf_before = end > at ? data[end - 1] == kLf : !line.empty() && line.back() == kLf;
      if (lf_before) {
        append(at, end + 1);
        at = end + 1;
        continue;
      }
      if (line.empty() && std::memchr(data + at, '\0', end - at) == nullptr) {
        stop = !emit(bytes.substr(at, end - at));
      } else {
        append(at, end);
        stop = !emit(line);
        line.clear();
      }
      if (stop) break;
      at = end + 1;
      if (at < bytes.size() && data[at] == kLf) ++at;
      else if (at == bytes.size()) after_cr = true;
    }
    if (last) break;
  }
  if (!stop && !line.empty()) emit(line);
  writer.Flush();
  // On the disk before it could take the old file's place, as any rewrite
  // that must not lose the old text does (the menu's build does the same).
  bool synced = writer.ok() && ::fsync(to) == 0;
  bool ok = !read_failed && writer.ok() && synced;
  if (!ok) *error = (read_failed ? in : out) + ": " + std::strerror(errno);
  ::close(from);
  if (::close(to) != 0 && ok) {
    *error = out + ": " + std::strerror(errno);
    ok = false;
  }
  return ok;
}
