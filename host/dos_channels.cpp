// DOS file channels over host file descriptors.
//
// A channel reads through a large buffer, so reading costs one system call
// per buffer, not per byte or line. Each buffer read is classified once, 64
// bytes a step, by which bytes are below 32: the end of the usual line (no
// control code, NUL or Ctrl-Z before its CR or LF) is then found in a few
// instructions, and the line copied into the caller's string (or, by
// ReadLineView, not copied at all); any other line takes the general road.
// After a positioning the first read is small and each refill doubles, up to
// the whole buffer: a page load after a positioning reads about what it
// needs, a long read soon reads large. Written lines gather in a larger
// buffer and go out in large writes that end on a chunk boundary of the
// file; records go out at once, one positioned write each, and never move
// the read position. Both buffers start on a page boundary. A read-only file
// (host/dos_files.h) is not opened for writing: the mode bits are checked
// here, since the host would let root write anyway.
#include "host/dos_channels.h"
#include "host/dos_channels_plain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "host/dos_files.h"
#include "host/dos_paths.h"
#include "host/host_files.h"

namespace {

constexpr size_t kReadChunk = 128 * 1024;
// The first read after a positioning.
constexpr size_t kFirstReadAfterPosition = 4 * 1024;
// The read buffer is classified in blocks of 64 bytes, and has room for a
// last block that reaches past the end of what was read.
constexpr size_t kBlock = 64;
constexpr size_t kBlocks = kReadChunk / kBlock + 3;
// Not yet looked for (next_nul, next_ctrl_z).
constexpr size_t kNotSought = SIZE_MAX;
constexpr size_t kWriteChunk = 512 * 1024;
// Appending looks for a Ctrl-Z ending the file within its last 128 bytes.
constexpr int64_t kCtrlZWindow = 128;
// The buffers start on a page: the kernel copies into a buffer at some
// offsets within a page (16 bytes past it, where a plain allocation of this
// size lands) several times slower than into an aligned one.
constexpr size_t kBufferAlign = 4096;
// Room for the written lines: a whole write chunk and the longest line.
constexpr size_t kWriteRoom = kWriteChunk + kMaxLineLength + 2;

struct AlignedDelete {
  void operator()(char* p) const { ::operator delete[](p, std::align_val_t{kBufferAlign}); }
};
using Buffer = std::unique_ptr<char[], AlignedDelete>;

Buffer NewBuffer(size_t size) {
  return Buffer(static_cast<char*>(::operator new[](size, std::align_val_t{kBufferAlign})));
}

struct Channel {
  bool open = false;
  OpenMode mode = OpenMode::kInput;
  int fd = -1;
  std::string dos_path;
  // Reading: the unread bytes are buf[pos, end); buf[0] is at file offset
  // buf_offset. `eof` is set when a read met the physical end.
  Buffer buf;
  size_t pos = 0;
  size_t end = 0;
  int64_t buf_offset = 0;
  bool eof = false;
  // How much the next refill asks for: kFirstReadAfterPosition after a
  // positioning, doubled on each refill up to kReadChunk.
  size_t next_read = kReadChunk;
  // below[k] has bit j set where byte 64k + j of buf is below 32, and every
  // bit from `end` on set (two words more), so a search for such a byte
  // always stops.
  std::unique_ptr<uint64_t[]> below;
  // The next NUL and the next Ctrl-Z at or after pos (end when none), sought
  // once per buffer at most, and only when a line holds a byte below 32.
  size_t next_nul = kNotSought;
  size_t next_ctrl_z = kNotSought;
  // Writing: out[0, out_size) are bytes not yet written, which go to file
  // offset write_pos; out holds out_room bytes.
  Buffer out;
  size_t out_size = 0;
  size_t out_room = 0;
  int64_t write_pos = 0;
  // What was written up to this file offset is whole lines (a write that
  // ends on a chunk boundary may end inside a line).
  int64_t whole_end = 0;
  // ReadLineView's line when it cannot be a view into buf.
  std::string view_line;
};

Channel g_channels[kMaxChannel + 1];
const std::string kNoPath;

bool Readable(OpenMode mode) { return mode == OpenMode::kInput || mode == OpenMode::kRecords; }
bool Sequential(OpenMode mode) { return mode == OpenMode::kOutput || mode == OpenMode::kAppend; }

Channel* OpenChannel(int channel) {
  if (channel < 1 || channel > kMaxChannel || !g_channels[channel].open) return nullptr;
  return &g_channels[channel];
}

DosError LastError() { return DosErrorFromErrno(errno); }

// Drops the read-ahead: the next read starts at file offset `offset`.
DosError ReadFrom(Channel& ch, int64_t offset) {
  ch.buf_offset = offset;
  ch.pos = ch.end = 0;
  ch.eof = false;
  ch.next_read = kFirstReadAfterPosition;
  if (::lseek(ch.fd, offset, SEEK_SET) < 0) return LastError();
  return DosError::kNone;
}

// The position of the first `byte` at or after `from`, or ch.end.
size_t Find(const Channel& ch, size_t from, char byte) {
  const char* base = ch.buf.get();
  const void* at = std::memchr(base + from, byte, ch.end - from);
  return at == nullptr ? ch.end : static_cast<size_t>(static_cast<const char*>(at) - base);
}

// The bits of the 64 bytes at `from` that are below 32 (bit j for byte j).
uint64_t BlockBelow32(const char* from) {
  uint64_t bits = 0;
#if defined(__SSE2__)
  // Unsigned bytes at most 31 are those that the minimum with 31 leaves.
  const __m128i limit = _mm_set1_epi8(31);
  for (int part = 0; part < 4; ++part) {
    __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(from) + part);
    auto mask = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, limit), bytes)));
    bits |= static_cast<uint64_t>(mask) << (16 * part);
  }
#else
  for (size_t j = 0; j < kBlock; ++j)
    bits |= static_cast<uint64_t>(static_cast<unsigned char>(from[j]) < 32) << j;
#endif
  return bits;
}

// Fills ch.below for the bytes just read: the whole buffer is looked at once,
// sixty-four bytes a step, so that finding a line's end costs a few
// instructions and no loop over its bytes.
void ClassifyBlocks(Channel& ch) {
  char* base = ch.buf.get();
  size_t blocks = (ch.end + kBlock - 1) / kBlock;
  // The last block's bytes past the end were never read into: they are set,
  // so that nothing unset is ever looked at.
  std::memset(base + ch.end, 0, blocks * kBlock - ch.end);
  for (size_t k = 0; k < blocks; ++k) ch.below[k] = BlockBelow32(base + k * kBlock);
  // What lies past the end counts as below 32: a search stops there.
  size_t tail = ch.end % kBlock;
  if (tail != 0) ch.below[blocks - 1] |= ~uint64_t{0} << tail;
  ch.below[blocks] = ch.below[blocks + 1] = ~uint64_t{0};
}

// The place of the first byte below 32 at or after `from` in the buffer, or
// a place at or past ch.end when there is none before it. The 128 bits from
// `from` on are taken from three words without a branch (most lines are
// shorter), and only a longer run is searched word by word.
size_t NextBelow32(const Channel& ch, size_t from) {
  size_t k = from / kBlock;
  unsigned shift = from % kBlock;
  const uint64_t* below = ch.below.get();
  // (x << 1) << (63 - shift) is x << (64 - shift), and 0 for a shift of 0.
  uint64_t low = (below[k] >> shift) | ((below[k + 1] << 1) << (63 - shift));
  uint64_t high = (below[k + 1] >> shift) | ((below[k + 2] << 1) << (63 - shift));
  size_t first = static_cast<size_t>(std::countr_zero(low)) +
                 (low == 0 ? static_cast<size_t>(std::countr_zero(high)) : 0);
  if (first < 2 * kBlock) return from + first;
  k += 2;
  uint64_t bits = below[k];
  while (bits == 0) bits = below[++k];
  return k * kBlock + static_cast<size_t>(std::countr_zero(bits));
}

// Reads the next buffer once the last is used up; *got is false at the end.
DosError Refill(Channel& ch, bool* got) {
  ch.buf_offset += static_cast<int64_t>(ch.end);
  ch.pos = ch.end = 0;
  *got = false;
  if (ch.eof) return DosError::kNone;
  size_t want = ch.next_read;
  ch.next_read = std::min(kReadChunk, want * 2);
  for (;;) {
    ssize_t n = ::read(ch.fd, ch.buf.get(), want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastError();
    if (n == 0) {
      ch.eof = true;
      return DosError::kNone;
    }
    ch.end = static_cast<size_t>(n);
    ch.next_nul = ch.next_ctrl_z = kNotSought;
    ClassifyBlocks(ch);
    *got = true;
    return DosError::kNone;
  }
}

// The first NUL or Ctrl-Z at or after pos, from the positions kept in ch.
size_t NextSpecial(Channel& ch) {
  if (ch.next_nul == kNotSought || ch.next_nul < ch.pos) ch.next_nul = Find(ch, ch.pos, '\0');
  if (ch.next_ctrl_z == kNotSought || ch.next_ctrl_z < ch.pos)
    ch.next_ctrl_z = Find(ch, ch.pos, kCtrlZ);
  return std::min(ch.next_nul, ch.next_ctrl_z);
}

// Skips NUL bytes (DOS text drops them) and sets *next to the next byte, or to
// -1 at the physical end.
DosError PeekByte(Channel& ch, int* next) {
  if (ch.pos < ch.end && ch.buf[ch.pos] != '\0') {
    *next = static_cast<unsigned char>(ch.buf[ch.pos]);
    return DosError::kNone;
  }
  for (;;) {
    while (ch.pos < ch.end && ch.buf[ch.pos] == '\0') ++ch.pos;
    if (ch.pos < ch.end) {
      *next = static_cast<unsigned char>(ch.buf[ch.pos]);
      return DosError::kNone;
    }
    bool got = false;
    DosError error = Refill(ch, &got);
    if (error != DosError::kNone) return error;
    if (!got) {
      *next = -1;
      return DosError::kNone;
    }
  }
}

// After a CR that ends a line: takes an LF right after it.
DosError TakeLineFeed(Channel& ch) {
  int next = 0;
  DosError error = PeekByte(ch, &next);
  if (error == DosError::kNone && next == '\n') ++ch.pos;
  return error;
}

// The usual line in one step: when it lies whole in the buffer (for a CR,
// the byte after it too) and holds no NUL or Ctrl-Z, *line views it where it
// lies and the read position moves past its end: a CR (and an LF right after
// it) or a lone LF. *plain tells that the line holds no byte below 32 at all.
// False, with nothing consumed, when any of that fails; ReadLine's general
// road then reads the line.
bool TakeWholeLine(Channel& ch, std::string_view* line, bool* plain) {
  *plain = false;
  if (ch.pos >= ch.end) return false;
  const size_t limit = ch.pos + std::min(ch.end - ch.pos, kMaxLineLength);
  // Most lines hold nothing below 32 before their end: the classified blocks
  // give it at once. A tab or other control code only moves on to the next
  // byte below 32.
  const size_t first = NextBelow32(ch, ch.pos);
  size_t at = first;
  while (at < limit && ch.buf[at] != '\r' && ch.buf[at] != '\n') {
    if (ch.buf[at] == '\0' || ch.buf[at] == kCtrlZ) return false;
    at = NextBelow32(ch, at + 1);
  }
  if (at >= limit) return false;
  size_t next = at + 1;
  if (ch.buf[at] == '\r') {
    if (next >= ch.end) return false;
    // A branch, not a select: the next line's place then does not wait for
    // this byte to be loaded, since an LF almost always follows.
    if (ch.buf[next] == '\n') [[likely]] {
      ++next;
    } else if (ch.buf[next] == '\0') {
      return false;
    }
  }
  *line = std::string_view(ch.buf.get() + ch.pos, at - ch.pos);
  *plain = at == first;
  ch.pos = next;
  return true;
}

void AppendWithoutNuls(std::string* line, const char* from, size_t length) {
  while (length > 0) {
    const char* nul = static_cast<const char*>(std::memchr(from, '\0', length));
    if (nul == nullptr) {
      line->append(from, length);
      return;
    }
    size_t run = static_cast<size_t>(nul - from);
    line->append(from, run);
    from += run + 1;
    length -= run + 1;
  }
}

DosError WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastError();
    if (n == 0) return DosError::kDiskFull;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return DosError::kNone;
}

// Writes the first `count` pending bytes, of which the first `whole` are
// whole lines; the rest stays pending. What a failed write could not take is
// dropped with all that is pending, so the failure is reported once; when the
// file ended where the write began, it is cut back to its last whole line,
// so no part of the failed write, nor of a line begun by the write before,
// stays in it: a full disk never leaves half a line behind.
DosError Flush(Channel& ch, size_t count, size_t whole) {
  if (count == 0) return DosError::kNone;
  struct stat before;
  bool at_end = ::fstat(ch.fd, &before) == 0 && before.st_size <= ch.write_pos;
  DosError error = WriteAll(ch.fd, ch.out.get(), count);
  if (error == DosError::kNone) {
    ch.whole_end = ch.write_pos + static_cast<int64_t>(whole);
    ch.write_pos += static_cast<int64_t>(count);
    std::memmove(ch.out.get(), ch.out.get() + count, ch.out_size - count);
    ch.out_size -= count;
    return DosError::kNone;
  }
  if (at_end && ::ftruncate(ch.fd, ch.whole_end) == 0 &&
      ::lseek(ch.fd, ch.whole_end, SEEK_SET) >= 0)
    ch.write_pos = ch.whole_end;
  ch.out_size = 0;
  return error;
}

// Writes all that is pending: whole lines.
DosError Flush(Channel& ch) { return Flush(ch, ch.out_size, ch.out_size); }

}  // namespace

DosError AppendStart(int fd, int64_t size, int64_t* start) {
  *start = size;
  int64_t window = std::min(size, kCtrlZWindow);
  if (window <= 0) return DosError::kNone;
  char tail[kCtrlZWindow];
  ssize_t n = ::pread(fd, tail, static_cast<size_t>(window), size - window);
  if (n < 0) return LastError();
  const char* z = static_cast<const char*>(std::memchr(tail, kCtrlZ, static_cast<size_t>(n)));
  if (z == nullptr) return DosError::kNone;
  *start = size - window + (z - tail);
  if (::ftruncate(fd, *start) != 0) return LastError();
  return DosError::kNone;
}

namespace {

// Makes `ch` the open channel of `fd`, with empty buffers.
void Attach(Channel& ch, int fd, OpenMode mode, std::string dos_path, int64_t start);

}  // namespace

DosError OpenFile(int channel, std::string_view dos_path, OpenMode mode) {
  if (channel < 1 || channel > kMaxChannel) return DosError::kBadFileNumber;
  Channel& ch = g_channels[channel];
  if (ch.open) return DosError::kFileAlreadyOpen;
  ResolvedPath path;
  DosError error = ResolveDosPath(dos_path, &path);
  if (error != DosError::kNone) return error;

  struct stat st;
  bool exists = path.exists && ::stat(path.host_path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return DosError::kPermissionDenied;
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kInput:
      if (!exists) return DosError::kFileNotFound;
      flags |= O_RDONLY;
      break;
    case OpenMode::kOutput:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case OpenMode::kAppend:
    case OpenMode::kRecords:
      flags |= O_RDWR | O_CREAT;
      break;
  }
  if (mode != OpenMode::kInput && exists && IsReadOnly(st)) return DosError::kPermissionDenied;
  if (mode != OpenMode::kInput && !exists && IsReadOnlyFolder(HostFolderOf(path.host_path)))
    return DosError::kPermissionDenied;
  int fd = ::open(path.host_path.c_str(), flags, 0666);
  if (fd < 0) {
    if (errno == ENOENT) return mode == OpenMode::kInput ? DosError::kFileNotFound
                                                         : DosError::kPathNotFound;
    return LastError();
  }
  int64_t start = 0;
  if (mode == OpenMode::kAppend) {
    struct stat opened;
    error = ::fstat(fd, &opened) == 0 ? AppendStart(fd, opened.st_size, &start) : LastError();
    if (error == DosError::kNone && ::lseek(fd, start, SEEK_SET) < 0) error = LastError();
    if (error != DosError::kNone) {
      ::close(fd);
      return error;
    }
  }
  Attach(ch, fd, mode, path.dos_path, start);
  return DosError::kNone;
}

DosError OpenScratch(int channel, ScratchFile* scratch, const std::string& host_folder,
                     std::string_view kind, std::string_view dos_path) {
  if (channel < 1 || channel > kMaxChannel) return DosError::kBadFileNumber;
  Channel& ch = g_channels[channel];
  if (ch.open) return DosError::kFileAlreadyOpen;
  if (IsReadOnlyFolder(host_folder)) return DosError::kPermissionDenied;
  if (DosError error = scratch->Create(host_folder, kind); error != DosError::kNone) return error;
  // The channel's own descriptor of the file: the scratch file keeps its
  // own, with which it is flushed and put in place.
  int fd = ::fcntl(scratch->fd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    DosError error = LastError();
    scratch->Remove();
    return error;
  }
  Attach(ch, fd, OpenMode::kOutput, std::string(dos_path), 0);
  return DosError::kNone;
}

namespace {

void Attach(Channel& ch, int fd, OpenMode mode, std::string dos_path, int64_t start) {
  ch.open = true;
  ch.mode = mode;
  ch.fd = fd;
  ch.dos_path = std::move(dos_path);
  if (Readable(mode) && !ch.buf) {
    // Not cleared: only the pages a read fills are ever touched.
    ch.buf = NewBuffer(kBlocks * kBlock);
    ch.below = std::make_unique_for_overwrite<uint64_t[]>(kBlocks);
  }
  ch.pos = ch.end = 0;
  ch.buf_offset = 0;
  ch.eof = false;
  ch.next_read = kReadChunk;
  ch.out_size = 0;
  if (Sequential(mode) && ch.out_room < kWriteRoom) {
    ch.out = NewBuffer(kWriteRoom);
    ch.out_room = kWriteRoom;
  }
  ch.write_pos = ch.whole_end = start;
}

}  // namespace

const std::string& ChannelPath(int channel) {
  const Channel* ch = OpenChannel(channel);
  return ch == nullptr ? kNoPath : ch->dos_path;
}

bool ChannelIsOpen(int channel) { return OpenChannel(channel) != nullptr; }

DosError ReadLine(int channel, std::string* line) {
  Channel* ch = OpenChannel(channel);
  if (ch == nullptr || !Readable(ch->mode)) return DosError::kBadFileNumber;
  std::string_view whole;
  bool plain = false;
  if (TakeWholeLine(*ch, &whole, &plain)) {
    line->assign(whole);
    return DosError::kNone;
  }
  line->clear();
  int next = 0;
  DosError error = PeekByte(*ch, &next);
  if (error != DosError::kNone) return error;
  if (next < 0 || next == kCtrlZ) return DosError::kInputPastEnd;
  for (;;) {
    size_t room = kMaxLineLength - line->size();
    if (room == 0) {
      // A piece of the longest length is the whole line when its end follows.
      error = PeekByte(*ch, &next);
      if (error != DosError::kNone) return error;
      if (next == '\n') ++ch->pos;
      if (next != '\r') return DosError::kNone;
      ++ch->pos;
      return TakeLineFeed(*ch);
    }
    if (ch->pos == ch->end) {
      bool got = false;
      error = Refill(*ch, &got);
      if (error != DosError::kNone) return error;
      if (!got) return DosError::kNone;  // a last line without an end
    }
    const char* from = ch->buf.get() + ch->pos;
    size_t available = std::min(ch->end - ch->pos, room);
    // The line ends at its first CR or LF.
    const char* cr = static_cast<const char*>(std::memchr(from, '\r', available));
    size_t span = cr == nullptr ? available : static_cast<size_t>(cr - from);
    const char* ending = static_cast<const char*>(std::memchr(from, '\n', span));
    if (ending != nullptr) span = static_cast<size_t>(ending - from);
    else ending = cr;
    if (ch->pos + span <= NextSpecial(*ch)) {
      line->append(from, span);  // no NUL and no Ctrl-Z before the end
    } else if (const char* z = static_cast<const char*>(std::memchr(from, kCtrlZ, span))) {
      // The file ends at the Ctrl-Z; it stays unread, so every later read
      // meets it too.
      size_t run = static_cast<size_t>(z - from);
      AppendWithoutNuls(line, from, run);
      ch->pos += run;
      return DosError::kNone;
    } else {
      AppendWithoutNuls(line, from, span);
    }
    ch->pos += span;
    if (ending == nullptr) continue;
    ++ch->pos;
    return *ending == '\r' ? TakeLineFeed(*ch) : DosError::kNone;
  }
}

DosError ReadLineView(int channel, std::string_view* line) {
  return ReadLineView(channel, line, nullptr);
}

DosError ReadLineView(int channel, std::string_view* line, bool* plain) {
  Channel* ch = OpenChannel(channel);
  if (ch == nullptr || !Readable(ch->mode)) return DosError::kBadFileNumber;
  bool whole_plain = false;
  bool whole = TakeWholeLine(*ch, line, &whole_plain);
  if (plain != nullptr) *plain = whole_plain;
  if (whole) return DosError::kNone;
  DosError error = ReadLine(channel, &ch->view_line);
  *line = ch->view_line;
  return error;
}

bool AtEnd(int channel) {
  Channel* ch = OpenChannel(channel);
  if (ch == nullptr || !Readable(ch->mode)) return true;
  int next = 0;
  if (PeekByte(*ch, &next) != DosError::kNone) return true;
  return next < 0 || next == kCtrlZ;
}

DosError WriteLine(int channel, std::string_view text) { return WriteLine(channel, {}, text); }

DosError WriteLine(int channel, std::string_view head, std::string_view text) {
  Channel* ch = OpenChannel(channel);
  if (ch == nullptr || !Sequential(ch->mode)) return DosError::kBadFileNumber;
  size_t need = head.size() + text.size() + 2;
  if (need > ch->out_room - ch->out_size) {
    // Only a text longer than any line gets here: more room, the pending
    // bytes kept.
    size_t room = std::max(2 * ch->out_room, ch->out_size + need);
    Buffer more = NewBuffer(room);
    std::memcpy(more.get(), ch->out.get(), ch->out_size);
    ch->out = std::move(more);
    ch->out_room = room;
  }
  const size_t line_start = ch->out_size;
  char* at = ch->out.get() + ch->out_size;
  if (!head.empty()) std::memcpy(at, head.data(), head.size());
  at += head.size();
  std::memcpy(at, text.data(), text.size());
  at[text.size()] = '\r';
  at[text.size() + 1] = '\n';
  ch->out_size += need;
  // Whole chunks go out, ending on a chunk boundary of the file: the kernel
  // takes writes of whole pages quicker. The boundary falls inside this line
  // (or at its end): the lines before it are whole.
  if (ch->out_size >= kWriteChunk) {
    auto ahead = static_cast<size_t>((ch->write_pos + static_cast<int64_t>(ch->out_size)) %
                                     static_cast<int64_t>(kWriteChunk));
    size_t count = ch->out_size - ahead;
    return Flush(*ch, count, ahead == 0 ? count : std::min(line_start, count));
  }
  return DosError::kNone;
}

DosError ReadBytesAt(int channel, int64_t offset, size_t size, std::string* bytes) {
  Channel* ch = OpenChannel(channel);
  if (ch == nullptr || !Readable(ch->mode)) return DosError::kBadFileNumber;
  bytes->assign(size, '\0');
  ssize_t got = ReadHostAt(ch->fd, bytes->data(), size, static_cast<off_t>(offset));
  if (got < 0) return LastError();
  bytes->resize(static_cast<size_t>(got));
  return DosError::kNone;
}

DosError FileSize(int channel, int32_t* size) {
  Channel* ch = OpenChannel(channel);
  if (ch == nullptr) return DosError::kBadFileNumber;
  struct stat st;
  if (::fstat(ch->fd, &st) != 0) return LastError();
  int64_t length = st.st_size;
  if (Sequential(ch->mode))
    length = std::max(length, ch->write_pos + static_cast<int64_t>(ch->out_size));
  // DOS sizes are 32-bit signed; a larger host file is nothing it can hold.
  if (length > INT32_MAX) return DosError::kDeviceIoError;
  *size = static_cast<int32_t>(length);
  return DosError::kNone;
}

DosError SetPosition(int channel, int32_t position) {
  Channel* ch = OpenChannel(channel);
  if (ch == nullptr) return DosError::kBadFileNumber;
  if (position <= 0) return DosError::kBadRecordNumber;
  int64_t offset = static_cast<int64_t>(position) - 1;
  if (Readable(ch->mode)) return ReadFrom(*ch, offset);
  DosError error = Flush(*ch);
  if (error != DosError::kNone) return error;
  if (::lseek(ch->fd, offset, SEEK_SET) < 0) return LastError();
  ch->write_pos = ch->whole_end = offset;
  return DosError::kNone;
}

DosError WriteRecords(int channel, int32_t n, std::string_view data) {
  Channel* ch = OpenChannel(channel);
  if (ch == nullptr || ch->mode != OpenMode::kRecords) return DosError::kBadFileNumber;
  if (n <= 0) return DosError::kBadRecordNumber;
  int64_t offset = (static_cast<int64_t>(n) - 1) * kRecordSize;
  // A file that must grow is given its new size first, so that a full disk
  // fails before any byte changes: the records go out whole or not at all.
  struct stat st;
  if (::fstat(ch->fd, &st) != 0) return LastError();
  const int64_t old_size = st.st_size;
  const int64_t new_end = offset + static_cast<int64_t>(data.size());
  if (new_end > old_size) {
    int failed = ::posix_fallocate(ch->fd, old_size, new_end - old_size);
    if (failed != 0) {
      (void)::ftruncate(ch->fd, old_size);
      return DosErrorFromErrno(failed);
    }
  }
  const char* from = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t written = ::pwrite(ch->fd, from, left, offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      DosError error = written == 0 ? DosError::kDiskFull : LastError();
      if (new_end > old_size) (void)::ftruncate(ch->fd, old_size);
      return error;
    }
    from += written;
    left -= static_cast<size_t>(written);
    offset += written;
  }
  // Bytes read ahead may be the ones just written over.
  return ReadFrom(*ch, ch->buf_offset + static_cast<int64_t>(ch->pos));
}

DosError CloseChannel(int channel) {
  Channel* ch = OpenChannel(channel);
  if (ch == nullptr) return DosError::kNone;
  DosError error = Sequential(ch->mode) ? Flush(*ch) : DosError::kNone;
  if (::close(ch->fd) != 0 && error == DosError::kNone && errno != EINTR) error = LastError();
  ch->open = false;
  ch->fd = -1;
  ch->dos_path.clear();
  ch->out_size = 0;
  ch->pos = ch->end = 0;
  return error;
}

void CloseAllChannels() {
  for (int channel = 1; channel <= kMaxChannel; ++channel) (void)CloseChannel(channel);
}

