// The batch line reader: one line at the remembered offset, from the file as
// the path names it now, with what was read of it kept while it is unchanged.
#include "shell/batch_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "host/dos_channels.h"
#include "host/dos_names.h"
#include "shell/line_parser.h"

namespace {

// What is read at once: a piece of a file that changes under us, and the
// window kept of one that does not.
constexpr size_t kChunk = 512;
constexpr size_t kWindow = 65536;

// The batch files kept open at once. CALL nests up to a thousand of them,
// which must not use up the process's descriptors: a reader beyond these
// opens its file for each line and closes it again.
constexpr int kMaxKeptOpen = 16;
int g_kept_open = 0;

// Reads up to `size` bytes at `offset`; 0 at the end, -1 on a failure.
ssize_t ReadAt(int fd, char* buffer, size_t size, int64_t offset) {
  for (;;) {
    ssize_t got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
    if (got >= 0 || errno != EINTR) return got;
  }
}

int64_t Nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

int64_t NowNs(clockid_t clock = CLOCK_REALTIME) {
  timespec now{};
  ::clock_gettime(clock, &now);
  return Nanoseconds(now);
}

}  // namespace

std::optional<std::string_view> BatchLabel(std::string_view line) {
  line = TrimBlanks(line);
  if (line.empty() || line.front() != ':') return std::nullopt;
  return LabelWord(line.substr(1));
}

ReadResult LineReader::GotoLabel(std::string_view label) {
  Rewind();
  for (;;) {
    std::string raw;
    ReadResult read = ReadNext(&raw);
    if (read != ReadResult::kLine) return read;
    std::optional<std::string_view> held = BatchLabel(raw);
    if (held && EqualsCaseBlind(*held, label)) return ReadResult::kLine;
  }
}

BatchFileReader::BatchFileReader(std::string host_path, int64_t offset)
    : host_path_(std::move(host_path)), offset_(offset) {}

BatchFileReader::~BatchFileReader() { Forget(); }

void BatchFileReader::Forget() {
  if (fd_ >= 0) {
    ::close(fd_);
    if (!transient_) --g_kept_open;
  }
  fd_ = -1;
  read_under_ = {};
  trusted_ = false;
  window_.clear();
  window_start_ = -1;
  labels_.clear();
  labels_built_ = false;
}

namespace {

BatchFileReader::Identity IdentityOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, static_cast<int64_t>(st.st_size), Nanoseconds(st.st_mtim),
          Nanoseconds(st.st_ctim)};
}

}  // namespace

bool BatchFileReader::Refresh() {
  // Taken before the look, so that a change made while it is under way is
  // still within the time its result is trusted for.
  looked_ns_ = NowNs(CLOCK_MONOTONIC);
  struct stat now {};
  if (::stat(host_path_.c_str(), &now) != 0) {
    Forget();
    return false;
  }
  Identity state = IdentityOf(now);
  if (fd_ >= 0 && trusted_ && state == read_under_) return true;
  if (fd_ < 0 || state.device != read_under_.device || state.inode != read_under_.inode) {
    // Another file under the name (or the first line): opened anew, and
    // known by what the open file itself says.
    Forget();
    fd_ = ::open(host_path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    transient_ = g_kept_open >= kMaxKeptOpen;
    if (!transient_) ++g_kept_open;
    if (::fstat(fd_, &now) != 0) {
      Forget();
      return false;
    }
    state = IdentityOf(now);
  }
  // What was read before may be out of date: the bytes read from here on
  // are the file in this state. Its times tell it from a later state only
  // once the clock has moved on past them by more than the file system's
  // time step, so a file changed a moment ago is read afresh for every line
  // until it has settled.
  window_.clear();
  window_start_ = -1;
  labels_.clear();
  labels_built_ = false;
  read_under_ = state;
  trusted_ = std::max(state.modified_ns, state.changed_ns) < NowNs() - settle_ns_;
  return true;
}

std::string_view BatchFileReader::BytesAt(int64_t position, bool* failed) {
  if (window_start_ >= 0 && position >= window_start_ &&
      position < window_start_ + static_cast<int64_t>(window_.size()))
    return std::string_view(window_).substr(static_cast<size_t>(position - window_start_));
  window_.resize(trusted_ || bulk_ ? kWindow : kChunk);
  ssize_t got = ReadAt(fd_, window_.data(), window_.size(), position);
  if (got < 0) {
    *failed = true;
    got = 0;
  }
  window_.resize(static_cast<size_t>(got));
  window_start_ = got > 0 ? position : -1;
  return window_;
}

ReadResult BatchFileReader::ParseLine(int64_t* position, std::string* line) {
  line->clear();
  bool any = false;
  bool failed = false;
  for (;;) {
    std::string_view bytes = BytesAt(*position, &failed);
    if (failed) return ReadResult::kMissing;
    if (bytes.empty()) break;
    for (size_t i = 0; i < bytes.size(); ++i) {
      char c = bytes[i];
      if (c == kCtrlZ) {
        // The end of the file: the offset stays on the Ctrl-Z, so every later
        // read meets it again.
        *position += static_cast<int64_t>(i);
        return any ? ReadResult::kLine : ReadResult::kEnd;
      }
      any = true;
      if (c == '\n') {
        *position += static_cast<int64_t>(i) + 1;
        return ReadResult::kLine;
      }
      if (c == '\r') {
        // CR LF is one line end; the LF may lie beyond these bytes.
        *position += static_cast<int64_t>(i) + 1;
        std::string_view after =
            i + 1 < bytes.size() ? bytes.substr(i + 1) : BytesAt(*position, &failed);
        if (!failed && !after.empty() && after.front() == '\n') ++*position;
        return ReadResult::kLine;
      }
      if (c != '\0') line->push_back(c);
    }
    *position += static_cast<int64_t>(bytes.size());
  }
  return any ? ReadResult::kLine : ReadResult::kEnd;
}

bool BatchFileReader::StillHolds() {
  // Nothing the batch did can have changed the file, so only another
  // process can have, and its change has no order against the batch's lines
  // but the clock's: had this process been held up for that moment, as any
  // process may be, those lines would have been read before the change on
  // DOS too. A program the batch ran, or a file it wrote, comes with no such
  // word from the interpreter and is seen at once.
  bool told = untouched_;
  untouched_ = false;
  return told && fd_ >= 0 && trusted_ && NowNs(CLOCK_MONOTONIC) - looked_ns_ < recheck_ns_;
}

ReadResult BatchFileReader::ReadNext(std::string* line) {
  line->clear();
  if (!StillHolds() && !Refresh()) return ReadResult::kMissing;
  ReadResult read = ParseLine(&offset_, line);
  if (transient_) Forget();
  return read;
}

ReadResult BatchFileReader::GotoLabel(std::string_view label) {
  if (!StillHolds() && !Refresh()) return ReadResult::kMissing;
  std::string wanted = UpperDos(label);
  if (!labels_built_) {
    // One pass from the top, up to the end or a Ctrl-Z, in large reads (no
    // program runs during a GOTO): over a settled file all of it, keeping
    // where each label's first line ends; over one still changing up to the
    // label only, as nothing read of it is kept.
    labels_.clear();
    bulk_ = true;
    int64_t position = 0;
    std::string raw;
    ReadResult read;
    while ((read = ParseLine(&position, &raw)) == ReadResult::kLine) {
      std::optional<std::string_view> held = BatchLabel(raw);
      if (!held) continue;
      auto [at, added] = labels_.try_emplace(UpperDos(*held), position);
      if (!trusted_ && added && at->first == wanted) break;
    }
    bulk_ = false;
    if (read == ReadResult::kMissing) {
      Forget();
      return read;
    }
    labels_built_ = trusted_;
  }
  auto found = labels_.find(wanted);
  bool there = found != labels_.end();
  if (there) offset_ = found->second;
  if (transient_) Forget();
  return there ? ReadResult::kLine : ReadResult::kEnd;
}
