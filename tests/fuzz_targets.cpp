// The fuzz target bodies (tests/fuzz_targets.h).
//
// Where a part reads files by rules of its own (the DOS line reader, the
// batch line reader), the body compares it with a small reference reader
// that applies the same rules one byte at a time: the real readers work on
// large buffers with memchr and carry state between buffers and between
// pieces of overlong lines, which is where a mistake would hide. Everything
// else is checked against what the result itself must show (a clean line, an
// offset that lands after its marker), not against a second copy of the code.
#include "tests/fuzz_targets.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "core/menu_state.h"
#include "docs/doc_format.h"
#include "docs/index.h"
#include "docs/loader.h"
#include "host/console.h"
#include "host/cp437.h"
#include "host/dos_channels.h"
#include "host/dos_error.h"
#include "host/dos_names.h"
#include "host/dos_paths.h"
#include "host/dos_search.h"
#include "host/keyboard.h"
#include "host/process.h"
#include "host/qx_bat.h"
#include "screen/menu_screen.h"
#include "shell/batch_reader.h"
#include "shell/builtins.h"
#include "shell/line_parser.h"
#include "shell/interpreter.h"

namespace {

constexpr int32_t kTextBudget = 2 * 1024 * 1024;
// The trailer's size as a length (docs/doc_format.h has the format).
constexpr size_t kTrailerSize = static_cast<size_t>(kTrailerBytes);
// The channel the line reader target reads on (none of the menu's own).
constexpr int kFuzzChannel = 7;

// ---------------------------------------------------------------------------
// Reporting.

FuzzFailureHandler g_failure_handler = nullptr;
std::string g_folder;  // the host folder of drive C:, while a FuzzDrive lives

// Bytes as C escapes, cut to a readable length.
std::string Shown(std::string_view bytes) {
  constexpr size_t kMaxShown = 160;
  std::string out = "\"";
  for (size_t i = 0; i < bytes.size() && i < kMaxShown; ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  out += '"';
  if (bytes.size() > kMaxShown) out += "... (" + std::to_string(bytes.size()) + " bytes)";
  return out;
}

std::string Shown(int64_t value) { return std::to_string(value); }
std::string Shown(bool value) { return value ? "true" : "false"; }

[[noreturn]] void Fail(const char* file, int line, const std::string& what) {
  std::string message = std::string(file) + ":" + std::to_string(line) + ": " + what;
  if (g_failure_handler != nullptr) g_failure_handler(message);
  std::fprintf(stderr, "fuzz target: broken promise: %s\n", message.c_str());
  std::abort();
}

#define FUZZ_CHECK(condition)                                    \
  do {                                                           \
    if (!(condition)) Fail(__FILE__, __LINE__, "not " #condition); \
  } while (0)

#define FUZZ_CHECK_EQ(got, want, context)                                              \
  do {                                                                                 \
    const auto& got_value = (got);                                                     \
    const auto& want_value = (want);                                                   \
    if (!(got_value == want_value))                                                    \
      Fail(__FILE__, __LINE__,                                                         \
           std::string(#got " is ") + Shown(got_value) + ", expected " + Shown(want_value) + \
               " (" + (context) + ")");                                                \
  } while (0)

// ---------------------------------------------------------------------------
// Input and files.

// Reads an input front to back; past its end every read gives zeros.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // A big-endian number of `bytes` bytes.
  uint32_t Number(int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | Byte();
    return value;
  }
  std::string Bytes(size_t n) {
    n = std::min(n, size_ - pos_);
    std::string bytes(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return bytes;
  }
  std::string Rest() { return Bytes(size_ - pos_); }
  bool empty() const { return pos_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A file's bytes from the input: a run of one byte put into the rest of the
// input at a chosen place. Header: run code, run byte, place (2 bytes). A code
// under 0xF0 is the run's length; the 16 codes from 0xF0 on make a long run
// within 2 KiB either side of 32, 64, 128 or 256 KiB (a line past 32,767
// characters, a file past the reader's 128 KiB buffer): the base minus 2048
// plus 16 x the next byte.
std::string StretchedFile(FuzzInput& in) {
  constexpr size_t kLongBases[] = {32768, 65536, 131072, 262144};
  uint8_t code = in.Byte();
  size_t run = code;
  if (code >= 0xF0) run = kLongBases[code & 3] - 2048 + 16u * in.Byte();
  char run_byte = static_cast<char>(in.Byte());
  uint32_t place = in.Number(2);
  std::string rest = in.Rest();
  place %= static_cast<uint32_t>(rest.size() + 1);
  rest.insert(place, run, run_byte);
  return rest;
}

std::string HostPath(std::string_view name) { return g_folder + "/" + std::string(name); }

void WriteHostFile(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  FUZZ_CHECK(fd >= 0);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    FUZZ_CHECK(n > 0);
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

bool HostFileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string ReadHostFile(const std::string& path) {
  std::string bytes;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "(missing)";
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// What every body starts from and leaves behind: no channel open, a fresh
// MenuState and console, no console backend, the usual text budget.
class RunGuard {
 public:
  RunGuard() { Reset(); }
  ~RunGuard() { Reset(); }
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;

 private:
  static void Reset() {
    CloseAllChannels();
    ResetMenuState();
    SetConsoleBackend(nullptr);
    TheConsole() = ConsoleModel();
    SetTextStorageBudget(kTextBudget);
    SetTextStorageInUse(0);
  }
};

std::string RightTrimmed(std::string_view text) {
  size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(0, last == std::string_view::npos ? 0 : last + 1));
}

std::string Padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// ---------------------------------------------------------------------------
// Reference readers.

// The DOS text line rules one byte at a time: a CR ends a line and takes an
// LF right after it; a lone LF ends a line too; NUL bytes are dropped; a
// Ctrl-Z or the physical end ends the file; a line longer than 32,767
// characters comes in pieces of that length.
class RefDosReader {
 public:
  RefDosReader(std::string_view file, size_t start) : file_(file), pos_(start) {}

  bool AtEnd() {
    SkipNuls();
    return pos_ >= file_.size() || file_[pos_] == kCtrlZ;
  }

  // The next line; false at the end.
  bool Next(std::string* line) {
    line->clear();
    if (AtEnd()) return false;
    for (;;) {
      if (line->size() == kMaxLineLength) {
        // A piece of the longest length takes the line end that follows it.
        SkipNuls();
        if (pos_ < file_.size() && file_[pos_] == '\n') {
          ++pos_;
        } else if (pos_ < file_.size() && file_[pos_] == '\r') {
          ++pos_;
          TakeLineFeed();
        }
        return true;
      }
      if (pos_ >= file_.size()) return true;
      char c = file_[pos_];
      if (c == '\0') {
        ++pos_;
        continue;
      }
      if (c == kCtrlZ) return true;
      ++pos_;
      if (c == '\n') return true;
      if (c == '\r') {
        TakeLineFeed();
        return true;
      }
      line->push_back(c);
    }
  }

 private:
  void SkipNuls() {
    while (pos_ < file_.size() && file_[pos_] == '\0') ++pos_;
  }
  void TakeLineFeed() {
    SkipNuls();
    if (pos_ < file_.size() && file_[pos_] == '\n') ++pos_;
  }

  std::string_view file_;
  size_t pos_;
};

std::vector<std::string> RefDosLines(std::string_view file, size_t start, size_t most) {
  RefDosReader reader(file, start);
  std::vector<std::string> lines;
  std::string line;
  while (lines.size() < most && reader.Next(&line)) lines.push_back(line);
  return lines;
}

// The batch line rules: CR LF, a lone LF or a lone CR ends a line; a Ctrl-Z
// or the physical end ends the file; NUL bytes are dropped. The offset moves
// past the line end, and stays on a Ctrl-Z.
ReadResult RefBatchLine(std::string_view file, int64_t* offset, std::string* line) {
  line->clear();
  auto pos = static_cast<size_t>(*offset);
  bool any = false;
  for (; pos < file.size(); ++pos) {
    char c = file[pos];
    if (c == kCtrlZ) {
      *offset = static_cast<int64_t>(pos);
      return any ? ReadResult::kLine : ReadResult::kEnd;
    }
    any = true;
    if (c == '\n' || c == '\r') {
      size_t next = pos + 1;
      if (c == '\r' && next < file.size() && file[next] == '\n') ++next;
      *offset = static_cast<int64_t>(next);
      return ReadResult::kLine;
    }
    if (c != '\0') line->push_back(c);
  }
  if (pos > static_cast<size_t>(*offset)) *offset = static_cast<int64_t>(pos);
  return any ? ReadResult::kLine : ReadResult::kEnd;
}

// ---------------------------------------------------------------------------
// The documentation file: what a trailer, a clean file and an index must be.

bool IsMarker(std::string_view line) {
  return line.starts_with("@@@") && (line.size() == 3 || line[3] != '\\');
}

// A marker's name entry: characters 4 to 11, leading blanks removed, padded.
std::string NameEntryOf(std::string_view marker) {
  std::string_view name = marker.size() > 3 ? marker.substr(3, 8) : std::string_view();
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  return Padded(std::string(name), kEntryWidth);
}

// Entry k of an offsets text: its decimal digits, then nothing but blanks.
bool ParseOffset(std::string_view offsets, size_t k, int64_t* offset) {
  if (k * kEntryWidth >= offsets.size()) return false;
  std::string_view entry = offsets.substr(k * kEntryWidth, kEntryWidth);
  size_t digits = 0;
  int64_t value = 0;
  while (digits < entry.size() && entry[digits] >= '0' && entry[digits] <= '9')
    value = value * 10 + (entry[digits++] - '0');
  if (digits == 0 || entry.find_first_not_of(' ', digits) != std::string_view::npos) return false;
  *offset = value;
  return true;
}

// The reference decision: a file has a trailer to read when it is at least
// 2,004 bytes long and the line read at byte S - 2,004 begins "@@@\PGMS  "
// with another line after it.
bool TrailerIsValid(std::string_view file, std::vector<std::string>* lines) {
  if (file.size() < kTrailerSize) return false;
  *lines = RefDosLines(file, file.size() - kTrailerSize, 2);
  return lines->size() == 2 && (*lines)[0].starts_with("@@@\\PGMS  ");
}

// The reference check of a valid trailer against the text before it: each
// offset entry (digits, then blanks; blanks alone end the entries) rises and
// follows a CR LF that ends a marker of the entry's name, looked for within
// the 512 bytes before the offset (a longer line passes); and, unless there
// are 99 entries, no marker follows the last one before an "@@@\EOD" line or
// the trailer.
bool RefIndexFits(std::string_view file, const std::vector<std::string>& trailer);

// Entries as they are kept in memory from a trailer line: characters 11 to
// 1,000, trailing blanks removed, then 10 blanks.
std::string EntriesOfLine(std::string_view line) {
  std::string_view entries = line.size() > 10 ? line.substr(10, 990) : std::string_view();
  return RightTrimmed(entries) + std::string(kEntryWidth, ' ');
}

bool RefIndexFits(std::string_view file, const std::vector<std::string>& trailer) {
  constexpr size_t kLookBack = 512;
  const std::string names = EntriesOfLine(trailer[0]);
  const std::string offsets = EntriesOfLine(trailer[1]);
  const auto text_end = static_cast<int64_t>(file.size() - kTrailerSize);
  int64_t last = 0;
  size_t k = 0;
  for (;; ++k) {
    int64_t offset = 0;
    if (!ParseOffset(offsets, k, &offset)) {
      if (k * kEntryWidth >= offsets.size() ||
          offsets.find_first_not_of(' ', k * kEntryWidth) == std::string::npos)
        break;
      return false;
    }
    if (offset <= last || offset < 2 || offset > text_end) return false;
    const auto end = static_cast<size_t>(offset);
    if (file.substr(end - 2, 2) != "\r\n") return false;
    last = offset;
    const size_t from = end > kLookBack ? end - kLookBack : 0;
    const std::string_view before = file.substr(from, end - 2 - from);
    const size_t lf = before.rfind('\n');
    if (lf == std::string_view::npos && from > 0) continue;
    const std::string_view line = before.substr(lf == std::string_view::npos ? 0 : lf + 1);
    const std::string name = Padded(names.substr(std::min(k * kEntryWidth, names.size()), kEntryWidth), kEntryWidth);
    if (!IsMarker(line) || NameEntryOf(line) != name) return false;
  }
  if (k >= 99) return true;
  for (const std::string& line : RefDosLines(file, static_cast<size_t>(last), SIZE_MAX)) {
    if (line.starts_with("@@@\\EOD") || line.starts_with("@@@\\PGMS  ")) return true;
    if (IsMarker(line)) return false;
  }
  return true;
}

// What is left of a line once blanks and control characters are gone: the
// characters the normaliser must neither lose nor add.
std::string Visible(std::string_view line) {
  std::string out;
  for (char c : line)
    if (static_cast<unsigned char>(c) > 32) out += c;
  return out;
}

// The file was normalised and indexed from `before` (whose previous version
// is now `backup`) into `after`: the user's text is whole in the backup, the
// new file is clean text and a trailer, every offset of the index lands on
// the line after a marker of its name, and the next start reads the trailer
// back without writing anything.
void CheckBuiltIndex(const std::string& before, const std::string& doc_path,
                     const std::string& backup_path, const std::string& dos_doc) {
  const std::string after = ReadHostFile(doc_path);
  FUZZ_CHECK_EQ(ReadHostFile(backup_path), before, "the backup holds the previous file");
  FUZZ_CHECK(after.size() >= kTrailerSize);
  const size_t text_end = after.size() - kTrailerSize;
  const std::string_view text(after.data(), text_end);
  const std::string_view names_line(after.data() + text_end, kTrailerLineLength);
  const std::string_view offsets_line(after.data() + text_end + kTrailerLineLength + 2, kTrailerLineLength);
  FUZZ_CHECK(names_line.starts_with("@@@\\PGMS  "));
  FUZZ_CHECK(offsets_line.starts_with("@@@\\START "));
  FUZZ_CHECK_EQ(after.substr(text_end + kTrailerLineLength, 2), std::string("\r\n"), "names line end");
  FUZZ_CHECK_EQ(after.substr(after.size() - 2), std::string("\r\n"), "offsets line end");

  // Clean lines, each ended by CR LF.
  std::vector<std::string_view> lines;
  std::vector<size_t> line_starts;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    FUZZ_CHECK(end != std::string_view::npos);
    std::string_view line = text.substr(at, end - at);
    for (char c : line) {
      auto code = static_cast<unsigned char>(c);
      FUZZ_CHECK(code >= 32 || code == '\t');
    }
    FUZZ_CHECK(line.empty() || line.back() != ' ');
    lines.push_back(line);
    line_starts.push_back(at);
    at = end + 2;
  }

  // The same lines as the original without a UTF-8 byte order mark before
  // the first line kept and without its old trailer lines (a names line and
  // an offsets line right after it; the text after them stays), no visible
  // character lost or added.
  std::vector<std::string> original;
  bool after_names_line = false;
  for (std::string line : RefDosLines(before, 0, SIZE_MAX)) {
    if (original.empty() && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    const bool old_offsets_line = after_names_line && line.starts_with("@@@\\START ");
    after_names_line = line.starts_with("@@@\\PGMS");
    if (!after_names_line && !old_offsets_line) original.push_back(line);
  }
  FUZZ_CHECK_EQ(static_cast<int64_t>(lines.size()), static_cast<int64_t>(original.size()),
                "lines kept");
  for (size_t i = 0; i < lines.size(); ++i) {
    FUZZ_CHECK_EQ(Visible(lines[i]), Visible(original[i]), "line " + std::to_string(i + 1));
    FUZZ_CHECK(lines[i].size() <= original[i].size());
  }

  // The index in memory: one entry per marker of the indexed part, each
  // offset the first byte of the line after that marker.
  size_t markers = 0;
  for (std::string_view line : lines) {
    if (line.starts_with("@@@\\EOD")) break;
    if (IsMarker(line)) ++markers;
  }
  const std::string& names = Menu.IndexNames;
  const std::string& offsets = Menu.IndexOffsets;
  FUZZ_CHECK_EQ(static_cast<int64_t>(names.size()), static_cast<int64_t>(markers * kEntryWidth),
                "one name entry per marker");
  FUZZ_CHECK_EQ(static_cast<int64_t>(offsets.size()), static_cast<int64_t>(markers * kEntryWidth),
                "one offset entry per marker");
  int64_t previous = -1;
  for (size_t k = 0; k < markers; ++k) {
    int64_t offset = 0;
    FUZZ_CHECK(ParseOffset(offsets, k, &offset));
    FUZZ_CHECK(offset > previous);
    previous = offset;
    FUZZ_CHECK(offset >= 2 && static_cast<size_t>(offset) <= text_end);
    FUZZ_CHECK_EQ(after.substr(static_cast<size_t>(offset) - 2, 2), std::string("\r\n"),
                  "entry " + std::to_string(k + 1) + " follows a line end");
    auto line = std::upper_bound(line_starts.begin(), line_starts.end(),
                                 static_cast<size_t>(offset) - 2) - 1;
    std::string_view marker = lines[static_cast<size_t>(line - line_starts.begin())];
    FUZZ_CHECK(IsMarker(marker));
    FUZZ_CHECK_EQ(names.substr(k * kEntryWidth, kEntryWidth), NameEntryOf(marker),
                  "entry " + std::to_string(k + 1) + " names its marker");
  }
  // The trailer holds the first 99 of them; the rest of its lines is blank.
  FUZZ_CHECK_EQ(std::string(names_line.substr(10)), Padded(names.substr(0, 990), 990),
                "trailer names");
  FUZZ_CHECK_EQ(std::string(offsets_line.substr(10)), Padded(offsets.substr(0, 990), 990),
                "trailer offsets");
  FUZZ_CHECK(ChannelIsOpen(kDocChannel));

  // The next start reads the trailer and writes nothing.
  CloseAllChannels();
  ResetMenuState();
  TheConsole() = ConsoleModel();
  Menu.DocFile = dos_doc;
  OpenDocumentation();
  FUZZ_CHECK(TheConsole().RowText(1).starts_with("Reading Index"));
  FUZZ_CHECK_EQ(ReadHostFile(doc_path), after, "the next start leaves the file");
  FUZZ_CHECK_EQ(ReadHostFile(backup_path), before, "the next start leaves the backup");
  FUZZ_CHECK_EQ(Menu.IndexNames, EntriesOfLine(names_line), "names read back");
  FUZZ_CHECK_EQ(Menu.IndexOffsets, EntriesOfLine(offsets_line), "offsets read back");
}

// True when a scratch file of the index build is left in the folder.
bool HasScratchFile() {
  for (const auto& entry : std::filesystem::directory_iterator(g_folder))
    if (entry.path().filename().string().starts_with(".qx-doc-")) return true;
  return false;
}

// The documentation file of the documentation targets and its neighbours.
struct DocFiles {
  std::string doc = HostPath("FUZZ.QXD");
  std::string backup = HostPath("FUZZ.BAK");
  std::string temp = HostPath("FUZZ.$$$");
  std::string dos = "C:\\FUZZ.QXD";
  void Fresh(std::string_view bytes) const {
    ::unlink(backup.c_str());
    ::unlink(temp.c_str());
    WriteHostFile(doc, bytes);
  }
};

// Opens the documentation as start-up does and checks the road it took: the
// trailer read with nothing written, or the index built.
void OpenAndCheck(const DocFiles& files, const std::string& before, bool rebuild) {
  Menu.DocFile = files.dos;
  Menu.RebuildIndex = rebuild ? kTrue : kFalse;
  OpenDocumentation();
  FUZZ_CHECK(Menu.DocAvailable == kTrue);
  FUZZ_CHECK(!HostFileExists(files.temp));
  FUZZ_CHECK(!HasScratchFile());
  std::vector<std::string> trailer;
  if (TrailerIsValid(before, &trailer) && !rebuild && RefIndexFits(before, trailer)) {
    FUZZ_CHECK(TheConsole().RowText(1).starts_with("Reading Index"));
    FUZZ_CHECK_EQ(ReadHostFile(files.doc), before, "a trailer read writes nothing");
    FUZZ_CHECK(!HostFileExists(files.backup));
    FUZZ_CHECK_EQ(Menu.IndexNames, EntriesOfLine(trailer[0]), "names from the trailer");
    FUZZ_CHECK_EQ(Menu.IndexOffsets, EntriesOfLine(trailer[1]), "offsets from the trailer");
    FUZZ_CHECK(ChannelIsOpen(kDocChannel));
    return;
  }
  FUZZ_CHECK(TheConsole().RowText(4).starts_with("Building Index, Please Wait"));
  CheckBuiltIndex(before, files.doc, files.backup, files.dos);
}

}  // namespace

// ---------------------------------------------------------------------------
// The targets.

// Line reader. Input: a count of positionings (low 2 bits), for each one a
// 3-byte position and a count of lines to read there; then a stretched file.
// ReadLine, AtEnd and FileSize must agree with the reference reader over the
// whole file and after every positioning.
void FuzzLineReader(const uint8_t* data, size_t size) {
  RunGuard guard;
  FuzzInput in(data, size);
  int seeks = in.Byte() & 3;
  std::vector<std::pair<uint32_t, uint8_t>> positions;
  for (int i = 0; i < seeks; ++i) {
    uint32_t position = in.Number(3);
    positions.emplace_back(position, in.Byte());
  }
  const std::string file = StretchedFile(in);
  WriteHostFile(HostPath("LINES.TXT"), file);
  FUZZ_CHECK(OpenFile(kFuzzChannel, "C:\\LINES.TXT", OpenMode::kInput) == DosError::kNone);
  int32_t length = -1;
  FUZZ_CHECK(FileSize(kFuzzChannel, &length) == DosError::kNone);
  FUZZ_CHECK_EQ(static_cast<int64_t>(length), static_cast<int64_t>(file.size()), "file size");

  auto compare = [&](size_t start, size_t most, const std::string& where) {
    RefDosReader ref(file, start);
    std::string got, want;
    for (size_t n = 1; n <= most; ++n) {
      bool end = ref.AtEnd();
      FUZZ_CHECK_EQ(AtEnd(kFuzzChannel), end, where + ", before line " + std::to_string(n));
      if (end) break;
      ref.Next(&want);
      FUZZ_CHECK(ReadLine(kFuzzChannel, &got) == DosError::kNone);
      FUZZ_CHECK_EQ(got, want, where + ", line " + std::to_string(n));
    }
  };
  compare(0, SIZE_MAX, "from the start");
  std::string line;
  FUZZ_CHECK(ReadLine(kFuzzChannel, &line) == DosError::kInputPastEnd);
  for (auto [position, lines] : positions) {
    auto p = static_cast<int32_t>(position % (file.size() + 2) + 1);
    FUZZ_CHECK(SetPosition(kFuzzChannel, p) == DosError::kNone);
    compare(static_cast<size_t>(p) - 1, lines, "from position " + std::to_string(p));
    FUZZ_CHECK(FileSize(kFuzzChannel, &length) == DosError::kNone);
    FUZZ_CHECK_EQ(static_cast<int64_t>(length), static_cast<int64_t>(file.size()), "file size");
  }
  FUZZ_CHECK(CloseChannel(kFuzzChannel) == DosError::kNone);
}

// Trailer test and trailer read. Input: flags (bit 0: "/R"; bits 1-2: the
// number of edits), the edits (a 2-byte distance back from the end, a kind
// and a byte: replace, insert, delete, or append after the end), the names
// and the offsets of a trailer (2-byte length each, CR, LF, NUL and Ctrl-Z
// turned into "x"), then the text before it. Without edits and "/R" the
// trailer is valid; the file must take the road the reference decides (the
// trailer read, with nothing written, when its index fits the text), and a
// build must give a sound index.
void FuzzTrailer(const uint8_t* data, size_t size) {
  RunGuard guard;
  FuzzInput in(data, size);
  uint8_t flags = in.Byte();
  bool rebuild = (flags & 1) != 0;
  int edits = (flags >> 1) & 3;
  struct Edit {
    uint32_t back;
    uint8_t kind;
    char byte;
  };
  std::vector<Edit> edit_list;
  for (int i = 0; i < edits; ++i) {
    uint32_t back = in.Number(2);
    uint8_t kind = in.Byte();
    edit_list.push_back({back, kind, static_cast<char>(in.Byte())});
  }
  auto clean = [](std::string entries) {
    for (char& c : entries)
      if (c == '\r' || c == '\n' || c == '\0' || c == kCtrlZ) c = 'x';
    return entries;
  };
  std::string names = clean(in.Bytes(in.Number(2) % 991));
  std::string offsets = clean(in.Bytes(in.Number(2) % 991));
  std::string file = in.Rest();
  file += Padded("@@@\\PGMS  " + names, kTrailerLineLength) + "\r\n";
  file += Padded("@@@\\START " + offsets, kTrailerLineLength) + "\r\n";
  for (const Edit& edit : edit_list) {
    size_t at = file.size() - 1 - edit.back % std::min<size_t>(file.size(), kTrailerSize + 64);
    switch (edit.kind & 3) {
      case 0: file[at] = edit.byte; break;
      case 1: file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), edit.byte); break;
      case 2: file.erase(at, 1); break;
      default: file += edit.byte; break;
    }
  }
  if (edits == 0 && !rebuild) {
    std::vector<std::string> trailer;
    FUZZ_CHECK(TrailerIsValid(file, &trailer));
  }
  DocFiles files;
  files.Fresh(file);
  OpenAndCheck(files, file, rebuild);
}

// Normaliser and index build. Input: flags (bit 0: "/R"), then a stretched
// file. The road taken and the built index are checked as for the trailer;
// a second build with "/R" then changes no byte of the file.
void FuzzNormaliser(const uint8_t* data, size_t size) {
  RunGuard guard;
  FuzzInput in(data, size);
  bool rebuild = (in.Byte() & 1) != 0;
  const std::string file = StretchedFile(in);
  DocFiles files;
  files.Fresh(file);
  OpenAndCheck(files, file, rebuild);
  std::vector<std::string> trailer;
  if (TrailerIsValid(file, &trailer) && !rebuild && RefIndexFits(file, trailer)) return;

  const std::string indexed = ReadHostFile(files.doc);
  CloseAllChannels();
  ResetMenuState();
  TheConsole() = ConsoleModel();
  Menu.DocFile = files.dos;
  Menu.RebuildIndex = kTrue;
  OpenDocumentation();
  FUZZ_CHECK_EQ(ReadHostFile(files.doc), indexed, "normalising twice changes nothing");
  // The indexed file held nothing the new one lacks: the backup of the
  // user's own bytes stays.
  FUZZ_CHECK_EQ(ReadHostFile(files.backup), file, "the second build keeps the backup");
  FUZZ_CHECK(!HasScratchFile());
}

// LoadProgramDoc over an index and a file of the input. Input: flags (bit 0:
// raw offset entries; bit 1: a short tail on the names; bit 2: a small text
// budget; bit 3: a raw cell), the last grid row, the help page (2 bytes),
// the budget (2 bytes), the cursor cell, the number of entries, each entry's
// name (10 bytes) and offset (10 raw bytes, or 3 bytes taken modulo the file
// size), the cell (10 bytes, or the number of an entry), then the file.
// DocLines must hold the lines a reader finds at the entry's offset, up to
// the next directive line, then the end line; or the text for a program
// without documentation. The grid, its rule and the status line stay as
// they were, and no documentation byte becomes a bell or tab in a cell.
void FuzzLoader(const uint8_t* data, size_t size) {
  RunGuard guard;
  FuzzInput in(data, size);
  uint8_t flags = in.Byte();
  Menu.LastRow = static_cast<int16_t>(in.Byte() % kGridRows);
  Menu.PageLines = static_cast<int16_t>(22 - Menu.LastRow);
  Menu.HelpPage = static_cast<int16_t>(in.Number(2) & 0x7fff);
  if (Menu.HelpPage > 60) Menu.HelpPage = static_cast<int16_t>(Menu.HelpPage % 8);
  const bool small_budget = (flags & 4) != 0;
  const int32_t budget = small_budget ? static_cast<int32_t>(1000 + in.Number(2)) : kTextBudget;
  Menu.CursorRow = static_cast<int16_t>(in.Byte() % (Menu.LastRow + 1));
  Menu.CursorCol = static_cast<int16_t>(in.Byte() % kGridCols);
  size_t entries = in.Byte() % 24;
  std::vector<uint32_t> numbers;
  std::string names, offsets;
  for (size_t k = 0; k < entries; ++k) {
    names += Padded(in.Bytes(kEntryWidth), kEntryWidth);
    if ((flags & 1) != 0)
      offsets += Padded(in.Bytes(kEntryWidth), kEntryWidth);
    else
      numbers.push_back(in.Number(3));
  }
  if ((flags & 2) != 0) names += in.Bytes(in.Byte() % kEntryWidth);
  std::string cell;
  if ((flags & 8) != 0) {
    cell = Padded(in.Bytes(kEntryWidth), kEntryWidth);
  } else {
    size_t k = entries == 0 ? 0 : in.Byte() % entries;
    cell = entries == 0 ? std::string(kEntryWidth, ' ') : names.substr(k * kEntryWidth, kEntryWidth);
  }
  const std::string file = in.Rest();
  for (uint32_t number : numbers)
    offsets += Padded(std::to_string(number % (file.size() + 1)), kEntryWidth);

  WriteHostFile(HostPath("LOAD.QXD"), file);
  FUZZ_CHECK(OpenFile(kDocChannel, "C:\\LOAD.QXD", OpenMode::kInput) == DosError::kNone);
  Menu.DocFile = "C:\\LOAD.QXD";
  Menu.IndexNames = names;
  Menu.IndexOffsets = offsets;
  Menu.Grid[Menu.CursorRow][Menu.CursorCol] = cell;
  SetTextStorageBudget(budget);
  // The rows that the loader must leave alone hold a pattern.
  ConsoleModel& console = TheConsole();
  for (int row = 1; row <= ConsoleModel::kRows; ++row) {
    MoveCursor(row, 1);
    WriteText(std::string(ConsoleModel::kCols, static_cast<char>('A' + row % 26)));
  }
  const ConsoleModel before = console;

  LoadProgramDoc();

  // The reference: the first entry that equals the cell, its offset, the
  // lines found there.
  size_t found = SIZE_MAX;
  for (size_t k = 0; (k + 1) * kEntryWidth <= names.size(); ++k)
    if (names.compare(k * kEntryWidth, kEntryWidth, cell) == 0) {
      found = k;
      break;
    }
  const std::string end_line(kEndOfDocumentation);
  if (found == SIZE_MAX) {
    FUZZ_CHECK_EQ(Menu.DocLines[0], std::string(kNoDocumentation), "no entry");
    for (const std::string& line : Menu.DocLines)
      if (&line != &Menu.DocLines[0]) FUZZ_CHECK(line.empty());
  } else {
    std::vector<std::string> lines;
    int64_t offset = 0;
    if (ParseOffset(offsets, found, &offset) && static_cast<size_t>(offset) < file.size()) {
      lines = RefDosLines(file, static_cast<size_t>(offset), kMaxDocLines);
      auto directive = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("@@@\\");
      });
      lines.erase(directive, lines.end());
    }
    // The layout with n lines read: those lines, two empty ones, the end
    // line, nothing more.
    auto layout_holds = [&](size_t n) {
      for (size_t i = 0; i < static_cast<size_t>(kDocLineCount); ++i) {
        const std::string& want = i < n ? lines[i] : i == n + 2 ? end_line : std::string();
        if (Menu.DocLines[i] != want) return false;
      }
      return true;
    };
    if (!small_budget) {
      FUZZ_CHECK(layout_holds(lines.size()));
    } else {
      bool some = false;
      for (size_t n = 0; n <= lines.size() && !some; ++n) some = layout_holds(n);
      FUZZ_CHECK(some);
    }
  }
  FUZZ_CHECK_EQ(ReadHostFile(HostPath("LOAD.QXD")), file, "the loader never writes");
  for (int row = 1; row <= ConsoleModel::kRows; ++row) {
    if (row > Menu.LastRow + 2 && row < ConsoleModel::kRows) {
      for (int col = 1; col <= ConsoleModel::kCols; ++col) {
        uint8_t ch = console.At(row, col).ch;
        FUZZ_CHECK(ch != 7 && ch != 9);
      }
      continue;
    }
    FUZZ_CHECK_EQ(console.RowText(row), before.RowText(row),
                  "row " + std::to_string(row) + " is outside the help area");
  }
  FUZZ_CHECK(console.attr() == 0x70);
}

// The console model through the console operations. Input: operations, each
// a code byte and its arguments: text (a length byte, the bytes, a new-line
// flag), a move (two bytes taken as signed, so beyond the screen too),
// colours (two signed bytes), TabTo (a signed byte), NextZone, a new line
// (a text ""), a clear, a cursor shape, a formatted text (a length byte, the
// format, two 2-byte values). After each: the cursor is on the screen, a
// bell byte rings instead of landing in a cell, no cell holds a bell or a
// tab, row 25 changes only when the operation began there, and a text that
// fits on its row stands there as written.
void FuzzConsole(const uint8_t* data, size_t size) {
  RunGuard guard;
  FuzzInput in(data, size);
  ConsoleModel& console = TheConsole();
  SetColours(7, 0);
  ClearScreen();
  for (int ops = 0; ops < 4096 && !in.empty(); ++ops) {
    uint8_t code = in.Byte();
    const int start_row = console.row();
    const int start_col = console.col();
    const std::string row25 = console.RowText(25);
    const unsigned bells = console.bells();
    std::string text;
    bool is_clear = false;
    bool newline = false;
    switch (code % 9) {
      case 0: {
        text = in.Bytes(in.Byte());
        newline = (in.Byte() & 1) != 0;
        WriteText(text, newline);
        break;
      }
      case 1: {
        int row = static_cast<int8_t>(in.Byte());
        int col = static_cast<int8_t>(in.Byte());
        MoveCursor(row, col);
        FUZZ_CHECK_EQ(static_cast<int64_t>(console.row()),
                      static_cast<int64_t>(std::clamp(row, 1, 25)), "a move's row");
        FUZZ_CHECK_EQ(static_cast<int64_t>(console.col()),
                      static_cast<int64_t>(std::clamp(col, 1, 80)), "a move's column");
        break;
      }
      case 2: {
        int fg = static_cast<int8_t>(in.Byte());
        SetColours(fg, static_cast<int8_t>(in.Byte()));
        break;
      }
      case 3: TabTo(static_cast<int8_t>(in.Byte())); break;
      case 4: NextZone(); break;
      case 5: WriteText("", true); break;
      case 6:
        ClearScreen();
        is_clear = true;
        break;
      case 7: {
        bool visible = (in.Byte() & 1) != 0;
        int first = static_cast<int8_t>(in.Byte());
        MoveCursor(console.row(), console.col() > 80 ? 80 : console.col(), visible, first,
                   static_cast<int8_t>(in.Byte()));
        break;
      }
      default: {
        std::string format = in.Bytes(in.Byte() % 64);
        auto a = static_cast<int32_t>(in.Number(2)) - 32768;
        auto b = static_cast<int32_t>(in.Number(2));
        text = FormatNumbers(format, {a, b});
        WriteFormatted(format, {a, b}, false);
        break;
      }
    }
    std::string where = "operation " + std::to_string(ops + 1);
    FUZZ_CHECK(console.row() >= 1 && console.row() <= ConsoleModel::kRows);
    FUZZ_CHECK(console.col() >= 1 && console.col() <= ConsoleModel::kCols + 1);
    FUZZ_CHECK(console.cursor_first_line() >= 0 && console.cursor_first_line() <= 31);
    FUZZ_CHECK(console.cursor_last_line() >= 0 && console.cursor_last_line() <= 31);
    auto bell_bytes = static_cast<unsigned>(std::count(text.begin(), text.end(), '\a'));
    FUZZ_CHECK_EQ(static_cast<int64_t>(console.bells()), static_cast<int64_t>(bells + bell_bytes),
                  where + ": one bell per bell byte");
    if (!is_clear && start_row != ConsoleModel::kRows)
      FUZZ_CHECK_EQ(console.RowText(25), row25, where + ": row 25 never scrolls");
    // (A new line from row 24 or 25 scrolls the text up a row.)
    bool plain = text.find_first_of("\a\t") == std::string::npos;
    bool stays = !newline || start_row < ConsoleModel::kScrollRows;
    if (plain && stays && !text.empty() && start_col + static_cast<int>(text.size()) <= 81)
      FUZZ_CHECK_EQ(console.RowText(start_row).substr(static_cast<size_t>(start_col) - 1,
                                                      text.size()),
                    text, where + ": a text that fits stands where it was written");
  }
  for (int row = 1; row <= ConsoleModel::kRows; ++row)
    for (int col = 1; col <= ConsoleModel::kCols; ++col) {
      uint8_t ch = console.At(row, col).ch;
      FUZZ_CHECK(ch != 7 && ch != 9);
    }
}

// Terminal bytes through the key decoder, each after a pause the input gives
// (0 to 63 ms, so on both sides of the Esc wait). Whatever they are, each
// input that comes out is a PC key (one byte from 1 to 127, or 0 and a scan
// code) or a click or turn of the wheel at a cell from (1, 1); no more come
// out than bytes went in; the decoder never asks to wait longer than the Esc
// wait; and once that has passed nothing is left pending and the next letter
// is that letter, so no broken sequence holds on to the keys after it.
void FuzzKeys(const uint8_t* data, size_t size) {
  KeyDecoder keys;
  int64_t now = 0;
  int64_t bytes = 0, inputs = 0;
  ConsoleInput input;
  auto take = [&] {
    while (keys.Next(&input)) {
      ++inputs;
      if (input.key.empty()) {
        FUZZ_CHECK(input.mouse.kind != MouseEvent::Kind::kNone);
        FUZZ_CHECK(input.mouse.row >= 1 && input.mouse.col >= 1);
        continue;
      }
      FUZZ_CHECK(input.mouse.kind == MouseEvent::Kind::kNone);
      const auto first = static_cast<uint8_t>(input.key[0]);
      if (input.key.size() == 1)
        FUZZ_CHECK(first >= 1 && first < 128);
      else
        FUZZ_CHECK(input.key.size() == 2 && first == 0 && input.key[1] != 0);
    }
  };
  for (size_t at = 0; at + 1 < size && bytes < 4096; at += 2) {
    now += data[at] % 64;
    keys.Add(data[at + 1], now);
    ++bytes;
    take();
    const int64_t wait = keys.WaitMs(now);
    FUZZ_CHECK(wait >= -1 && wait <= kEscWaitMs);
  }
  now += kEscWaitMs;
  keys.Timeout(now);
  take();
  FUZZ_CHECK(inputs <= bytes);
  FUZZ_CHECK_EQ(keys.WaitMs(now), int64_t{-1}, "pending after the Esc wait");
  keys.Add('a', now);
  FUZZ_CHECK(keys.Next(&input));
  FUZZ_CHECK_EQ(input.key, std::string("a"), "the letter after the wait");
  FUZZ_CHECK(!keys.Next(&input));
}

namespace {

// The reference for well-formed UTF-8, a byte at a time: a lead byte gives
// the length, the continuation bytes the value, and the value must need that
// length, be no surrogate and be at most U+10FFFF. Returns the number of
// characters, or -1 when the text is not well-formed.
int64_t RefUtf8Characters(std::string_view text) {
  int64_t characters = 0;
  for (size_t at = 0; at < text.size(); ++characters) {
    auto lead = static_cast<uint8_t>(text[at]);
    int length = lead < 0x80       ? 1
                 : lead >> 5 == 6  ? 2
                 : lead >> 4 == 14 ? 3
                 : lead >> 3 == 30 ? 4
                                   : 0;
    if (length == 0 || at + static_cast<size_t>(length) > text.size()) return -1;
    uint32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
      auto next = static_cast<uint8_t>(text[at + static_cast<size_t>(i)]);
      if (next >> 6 != 2) return -1;
      value = value << 6 | (next & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < least[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
      return -1;
    at += static_cast<size_t>(length);
  }
  return characters;
}

}  // namespace

// A documentation line of any bytes, drawn on a help page. Utf8ToCp437 takes
// it exactly when it is well-formed UTF-8 with a byte beyond ASCII (by the
// reference above), then gives at most a byte a character and no bell or tab
// that the line did not hold; and the row covers all 80 columns, whatever
// the line holds.
void FuzzUtf8Row(const uint8_t* data, size_t size) {
  RunGuard guard;
  std::string line(reinterpret_cast<const char*>(data), std::min<size_t>(size, 400));
  const bool beyond_ascii =
      std::any_of(line.begin(), line.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
  const int64_t characters = RefUtf8Characters(line);
  std::string shown;
  const bool taken = Utf8ToCp437(line, &shown);
  FUZZ_CHECK_EQ(taken, beyond_ascii && characters >= 0,
                "taken as UTF-8 exactly when well-formed and beyond ASCII");
  if (taken) {
    FUZZ_CHECK(static_cast<int64_t>(shown.size()) <= characters);
    for (char control : {'\a', '\t'})
      FUZZ_CHECK_EQ(static_cast<int64_t>(std::count(shown.begin(), shown.end(), control)),
                    static_cast<int64_t>(std::count(line.begin(), line.end(), control)),
                    "bells and tabs are the line's own");
  }
  ResetMenuState();
  Menu.PageLines = 22;
  Menu.DocLines[0] = line;
  DocLinesChanged();
  SetColours(7, 0);
  ClearScreen();
  SetColours(0, 7);
  ShowHelpPage();
  FUZZ_CHECK_EQ(TheConsole().RowColours(3), std::string(80, 'R'), "the row covers 80 columns");
}

namespace {

// Lines from memory, for the interpreter. A GOTO back makes a loop that
// never ends: after a few thousand reads the file ends for good.
class ListReader : public LineReader {
 public:
  explicit ListReader(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  ReadResult ReadNext(std::string* line) override {
    if (next_ >= lines_.size() || ++reads_ > kMaxReads) return ReadResult::kEnd;
    *line = lines_[next_++];
    return ReadResult::kLine;
  }
  void Rewind() override { next_ = 0; }

 private:
  static constexpr size_t kMaxReads = 4000;
  std::vector<std::string> lines_;
  size_t next_ = 0;
  size_t reads_ = 0;
};

// A world in which every word that starts with a letter is a host program,
// which ends at once (interrupted when its name starts with "I"), and keys
// come from the input.
class FuzzShellHost : public ShellHost {
 public:
  explicit FuzzShellHost(std::string keys) : keys_(std::move(keys)) {}
  void Write(std::string_view) override {}
  void ClearScreen() override {}
  int WaitKey() override {
    if (next_key_ >= keys_.size()) return kKeyEndOfInput;
    return static_cast<unsigned char>(keys_[next_key_++]);
  }
  Command FindCommand(std::string_view word) override {
    Command command;
    char first = word.empty() ? '\0' : word[0];
    bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
    command.kind = letter ? Command::Kind::kHostProgram : Command::Kind::kNotFound;
    command.dos_path = std::string(word);
    if (first == 'B' || first == 'b') command.kind = Command::Kind::kBatch;
    return command;
  }
  std::unique_ptr<LineReader> OpenBatch(const Command&) override { return nullptr; }
  ProgramEnd RunProgram(const Command& program, const std::vector<std::string>& args) override {
    FUZZ_CHECK(!args.empty());
    FUZZ_CHECK_EQ(args[0], program.dos_path, "a program's first argument is its word");
    // Quotes hold blanks together and "" is an empty argument; the quotes
    // themselves never reach the program.
    for (size_t i = 1; i < args.size(); ++i) FUZZ_CHECK(args[i].find('"') == std::string::npos);
    ProgramEnd end;
    end.started = true;
    end.interrupted = !args[0].empty() && (args[0][0] == 'I' || args[0][0] == 'i');
    return end;
  }
  std::vector<ProgramEnd> RunPrograms(const std::vector<ProgramLaunch>& launches) override {
    FUZZ_CHECK(!launches.empty());
    std::vector<ProgramEnd> ends;
    for (size_t i = 0; i < launches.size(); ++i) {
      const ProgramLaunch& launch = launches[i];
      FUZZ_CHECK(launch.output != kPipeToNext || i + 1 < launches.size());
      ends.push_back(RunProgram(launch.program, launch.args));
    }
    return ends;
  }
  void SetVariable(const std::string& name, const std::string*) override {
    FUZZ_CHECK(!name.empty() && name.find('=') == std::string::npos);
  }

 private:
  std::string keys_;
  size_t next_key_ = 0;
};

}  // namespace

// The interpreter's batch line reading and argument substitution. Input: the
// number of arguments (0 to 10) and each one (a length byte and its bytes),
// the number of lines after which the file is rewritten (0: never), a
// 2-byte length of the first file, the first file, then the second file
// (what a program writes over the batch file while it runs), then keys.
// Lines must be those of the reference reader, from the same byte offset in
// the rewritten file; substitution must give back typed text whose "%" the
// launcher doubled, and put each argument in whole; the interpreter must run
// every line to the end.
void FuzzBatchLine(const uint8_t* data, size_t size) {
  RunGuard guard;
  FuzzInput in(data, size);
  std::vector<std::string> args(in.Byte() % 11);
  for (std::string& arg : args) arg = in.Bytes(in.Byte() % 32);
  const size_t rewrite_after = in.Byte() % 16;
  const std::string first = in.Bytes(in.Number(2));
  const std::string second = in.Bytes(in.Number(2));
  const std::string keys = in.Rest();
  const std::string path = HostPath("RUN.BAT");
  WriteHostFile(path, first);

  BatchFileReader reader(path);
  std::string file = first;
  int64_t ref_offset = 0;
  std::vector<std::string> lines;
  std::string line, want;
  for (size_t n = 1; n <= first.size() + second.size() + 2; ++n) {
    if (rewrite_after != 0 && n == rewrite_after + 1) {
      file = second;
      WriteHostFile(path, file);
    }
    ReadResult got = reader.ReadNext(&line);
    ReadResult expected = RefBatchLine(file, &ref_offset, &want);
    std::string where = "line " + std::to_string(n);
    FUZZ_CHECK(got == expected);
    FUZZ_CHECK_EQ(reader.offset(), ref_offset, where + ": offset");
    if (got != ReadResult::kLine) break;
    FUZZ_CHECK_EQ(line, want, where);
    lines.push_back(line);
  }
  // Past the end the reader stays there.
  std::string after;
  FUZZ_CHECK(reader.ReadNext(&after) == ReadResult::kEnd);

  for (const std::string& text : lines) {
    FUZZ_CHECK_EQ(ExpandLine(QxBatParameters(text), args, Environment()), text,
                  "typed parameters come back from QX.BAT as typed");
    if (text.find('%') == std::string::npos)
      FUZZ_CHECK_EQ(ExpandLine(text, args, Environment()), text, "a line without % stays");
  }
  for (size_t n = 0; n < 10; ++n) {
    std::string reference = "%" + std::to_string(n);
    FUZZ_CHECK_EQ(ExpandLine(reference, args, Environment()),
                  n < args.size() ? args[n] : std::string(),
                  "argument " + std::to_string(n) + " goes in whole");
  }

  FuzzShellHost host(keys);
  Interpreter interpreter(&host);
  int status = interpreter.RunLines(std::make_unique<ListReader>(lines), args);
  // The batch ends with its last ERRORLEVEL: the programs here end with 0,
  // but a redirection that cannot be opened sets 1, and CHOICE, FIND and
  // SORT set their own (a terminated run ends with kTerminatedStatus).
  FUZZ_CHECK(status >= 0 && status <= 255);
  // The file commands may have made, changed or removed anything on the
  // drive: the next run starts on an empty one.
  FUZZ_CHECK(!g_folder.empty());
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(g_folder, ignored))
    std::filesystem::remove_all(entry.path(), ignored);
  FUZZ_CHECK(InitDrives() == DosError::kNone);
}

namespace {

bool IsRedirectionSign(char c) { return c == '<' || c == '>' || c == '|'; }

// A parsed line written out again: each stage's redirections first, then its
// text, the stages joined by "|".
std::string FormatStages(const std::vector<CommandStage>& stages) {
  std::string line;
  for (size_t i = 0; i < stages.size(); ++i) {
    const CommandStage& stage = stages[i];
    if (i > 0) line += "|";
    if (!stage.input.empty()) line += "<" + stage.input + " ";
    if (!stage.output.target.empty())
      line += (stage.output.kind == Redirection::Kind::kAppend ? ">>" : ">") +
              stage.output.target + " ";
    line += stage.text;
  }
  return line;
}

std::string_view WithoutLeadingBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

}  // namespace

// The batch line parser. Input: one line. A line without "<", ">" or "|" is
// one stage of itself; a parsed line's file names are never empty and hold
// no blank or sign, each stage's text holds no sign outside quotes, and the
// stages written out again parse to the same stages. The command word of
// each stage is a whole word, or the letters of an internal command before
// a sign, and the word and its tail give back the text.
void FuzzLineParser(const uint8_t* data, size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  // A label is at most 8 characters of a line starting with ":", with no
  // separator in it; the arguments hold every other character, in order.
  std::string_view label = BatchLabel(line).value_or("");
  FUZZ_CHECK(label.size() <= kLabelLength);
  for (char c : label) FUZZ_CHECK(!IsSeparator(c));
  if (!label.empty()) FUZZ_CHECK(TrimBlanks(line).front() == ':');
  std::string kept, joined;
  for (char c : line)
    if (!IsSeparator(c)) kept.push_back(c);
  for (const std::string& argument : SplitArguments(line)) {
    FUZZ_CHECK(!argument.empty());
    for (char c : argument) FUZZ_CHECK(!IsSeparator(c));
    joined += argument;
  }
  FUZZ_CHECK_EQ(joined, kept, "the arguments are the line without its separators");

  ParsedLine parsed = ParseCommandLine(line);
  if (line.find_first_of("<>|") == std::string_view::npos) {
    FUZZ_CHECK(parsed.error.empty());
    FUZZ_CHECK(parsed.stages.size() == 1);
    FUZZ_CHECK_EQ(parsed.stages[0].text, std::string(line), "a line without signs");
    FUZZ_CHECK(parsed.stages[0].input.empty() && parsed.stages[0].output.target.empty());
  }
  if (!parsed.error.empty()) {
    FUZZ_CHECK_EQ(parsed.error, std::string("Syntax error"), "the only error");
    return;
  }
  FUZZ_CHECK(!parsed.stages.empty());
  for (size_t i = 0; i < parsed.stages.size(); ++i) {
    const CommandStage& stage = parsed.stages[i];
    if (parsed.stages.size() > 1) FUZZ_CHECK(!TrimBlanks(stage.text).empty());
    for (const std::string* target : {&stage.input, &stage.output.target})
      for (char c : *target) FUZZ_CHECK(!IsBlank(c) && !IsRedirectionSign(c));
    bool quoted = false;
    for (char c : stage.text) {
      if (c == '"') quoted = !quoted;
      FUZZ_CHECK(quoted || !IsRedirectionSign(c));
    }
    // A stage before a "|" ends its quotes: the sign would be text else.
    if (i + 1 < parsed.stages.size()) FUZZ_CHECK(!quoted);

    CommandWord word = SplitCommandWord(stage.text, IsBuiltin);
    std::string_view text = WithoutLeadingBlanks(stage.text);
    FUZZ_CHECK(word.word.find_first_of(" \t") == std::string_view::npos);
    if (word.joined) {
      FUZZ_CHECK(IsBuiltin(word.word));
      FUZZ_CHECK(!word.tail.empty());
      FUZZ_CHECK_EQ(std::string(word.word) + std::string(word.tail), std::string(text),
                    "a joined word and its tail");
    } else {
      FUZZ_CHECK_EQ(std::string(word.word), std::string(text.substr(0, word.word.size())),
                    "the word starts the text");
      std::string_view rest = text.substr(word.word.size());
      FUZZ_CHECK(rest.empty() || IsBlank(rest.front()));
      FUZZ_CHECK_EQ(std::string(word.tail), std::string(rest.empty() ? rest : rest.substr(1)),
                    "the tail after one blank");
    }
  }
  ParsedLine again = ParseCommandLine(FormatStages(parsed.stages));
  FUZZ_CHECK(again.error.empty());
  FUZZ_CHECK(again.stages.size() == parsed.stages.size());
  for (size_t i = 0; i < parsed.stages.size() && i < again.stages.size(); ++i) {
    const std::string where = "stage " + std::to_string(i + 1) + " written out again";
    FUZZ_CHECK_EQ(again.stages[i].input, parsed.stages[i].input, where);
    FUZZ_CHECK_EQ(again.stages[i].output.target, parsed.stages[i].output.target, where);
    FUZZ_CHECK(again.stages[i].output.kind == parsed.stages[i].output.kind ||
               parsed.stages[i].output.target.empty());
    FUZZ_CHECK_EQ(std::string(WithoutLeadingBlanks(again.stages[i].text)),
                  std::string(WithoutLeadingBlanks(parsed.stages[i].text)), where);
  }
}

// The DOS names of a folder and the path resolver. Input: host names
// separated by "/" (at most 24, each cut to 255 bytes), then a NUL, then a
// DOS path. The names' DOS names must be unique upper-case 8.3 names, the
// name itself (upper-cased) for a name that fits 8.3 and is the first of its
// spelling, the same whatever order the names come in; with the files made
// in a folder, each DOS name and each host name must resolve to its own
// file and the listing must show the same names. The path, resolved from
// the root, must stay inside the drive's folder, be canonical, hold at most
// 63 characters after the drive and come back the same when resolved again.
void FuzzDosNames(const uint8_t* data, size_t size) {
  RunGuard guard;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  std::string_view name_part = input.substr(0, nul);
  std::string_view dos_path = nul == std::string_view::npos ? std::string_view()
                                                            : input.substr(nul + 1);
  std::set<std::string> unique;
  for (size_t at = 0; at <= name_part.size() && unique.size() < 24;) {
    size_t end = std::min(name_part.find('/', at), name_part.size());
    std::string name(name_part.substr(at, std::min<size_t>(end - at, 255)));
    if (!name.empty() && name != "." && name != "..") unique.insert(name);
    at = end + 1;
  }
  std::vector<std::string> hosts(unique.begin(), unique.end());

  // In memory.
  std::vector<std::string> dos = MakeDosNames(hosts);
  FUZZ_CHECK_EQ(static_cast<int64_t>(dos.size()), static_cast<int64_t>(hosts.size()), "count");
  std::set<std::string> seen;
  for (size_t i = 0; i < dos.size(); ++i) {
    const std::string where = "the DOS name of " + Shown(hosts[i]);
    FUZZ_CHECK(seen.insert(dos[i]).second);
    FUZZ_CHECK(FitsEightThree(dos[i]));
    FUZZ_CHECK(dos[i].find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos);
    if (FitsEightThree(hosts[i])) {
      std::string upper = UpperDos(hosts[i]);
      bool first_of_spelling = true;
      for (size_t j = 0; j < i; ++j)
        if (FitsEightThree(hosts[j])) {
          if (UpperDos(hosts[j]) == upper) first_of_spelling = false;
        }
      if (first_of_spelling) FUZZ_CHECK_EQ(dos[i], upper, where);
    }
  }
  std::vector<std::string> reversed(hosts.rbegin(), hosts.rend());
  std::vector<std::string> dos_reversed = MakeDosNames(reversed);
  for (size_t i = 0; i < hosts.size(); ++i)
    FUZZ_CHECK_EQ(dos_reversed[hosts.size() - 1 - i], dos[i], "the same in any order");

  // On disk, in a fresh folder N.
  const std::string folder = HostPath("N");
  std::filesystem::remove_all(folder);
  FUZZ_CHECK(::mkdir(folder.c_str(), 0755) == 0);
  std::vector<std::string> made;
  for (const std::string& host : hosts) {
    int fd = ::open((folder + "/" + host).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) continue;
    ::close(fd);
    made.push_back(host);
  }
  std::vector<std::string> made_dos = MakeDosNames(made);
  std::vector<DosDirEntry> listing;
  FUZZ_CHECK(ListDosDirectory("C:\\N", &listing) == DosError::kNone);
  FUZZ_CHECK_EQ(static_cast<int64_t>(listing.size()), static_cast<int64_t>(made.size()),
                "entries listed");
  for (const DosDirEntry& entry : listing) {
    auto at = std::find(made.begin(), made.end(), entry.host_name);
    FUZZ_CHECK(at != made.end());
    FUZZ_CHECK_EQ(entry.dos_name, made_dos[static_cast<size_t>(at - made.begin())],
                  "the listing's name of " + Shown(entry.host_name));
  }
  for (size_t i = 0; i < made.size(); ++i) {
    const std::string want = folder + "/" + made[i];
    ResolvedPath by_dos;
    FUZZ_CHECK(ResolveDosPath("C:\\N\\" + made_dos[i], &by_dos) == DosError::kNone);
    FUZZ_CHECK(by_dos.exists);
    FUZZ_CHECK_EQ(by_dos.host_path, want, "the DOS name " + Shown(made_dos[i]) + " leads back");
    FUZZ_CHECK_EQ(by_dos.dos_path, "C:\\N\\" + made_dos[i], "the DOS name is canonical");
    if (made[i].find_first_of("\\*?") != std::string::npos) continue;
    ResolvedPath by_host;
    FUZZ_CHECK(ResolveDosPath("C:\\N\\" + made[i], &by_host) == DosError::kNone);
    FUZZ_CHECK_EQ(by_host.host_path, want, "the host name " + Shown(made[i]) + " leads back");
  }

  // An arbitrary path, from the root of C:.
  ResolvedPath resolved;
  if (ResolveDosPath(dos_path, &resolved) == DosError::kNone) {
    const std::string drive = DriveFolder(2);
    const std::string where = "the path " + Shown(dos_path);
    FUZZ_CHECK(resolved.dos_path.size() >= 3 && resolved.dos_path.substr(1, 2) == ":\\");
    FUZZ_CHECK(resolved.dos_path.size() - 2 <= kMaxDosPath);
    FUZZ_CHECK(resolved.host_path == drive || resolved.host_path.starts_with(drive + "/"));
    std::string_view below = std::string_view(resolved.host_path).substr(drive.size());
    for (size_t at = 0; at < below.size();) {
      size_t end = std::min(below.find('/', at + 1), below.size());
      std::string_view part = below.substr(at + 1, end - at - 1);
      FUZZ_CHECK(!part.empty() && part != "." && part != "..");
      at = end;
    }
    std::string_view parts = std::string_view(resolved.dos_path).substr(3);
    for (size_t at = 0; at < parts.size();) {
      size_t end = std::min(parts.find('\\', at), parts.size());
      FUZZ_CHECK(FitsEightThree(parts.substr(at, end - at)));
      at = end + 1;
    }
    if (resolved.exists) {
      ResolvedPath again;
      FUZZ_CHECK(ResolveDosPath(resolved.dos_path, &again) == DosError::kNone);
      FUZZ_CHECK_EQ(again.dos_path, resolved.dos_path, where + " resolved again");
      FUZZ_CHECK_EQ(again.host_path, resolved.host_path, where + " resolved again");
      std::string back;
      FUZZ_CHECK(HostToDosPath(resolved.host_path, &back) == DosError::kNone);
      FUZZ_CHECK_EQ(back, resolved.dos_path, where + " from its host path");
    }
  }
  std::filesystem::remove_all(folder);
}

// ---------------------------------------------------------------------------
// The table, the handler and the scratch drive.

const FuzzTarget kFuzzTargets[] = {
    {"line_reader", FuzzLineReader}, {"trailer", FuzzTrailer},       {"normaliser", FuzzNormaliser},
    {"loader", FuzzLoader},          {"console", FuzzConsole},       {"batch_line", FuzzBatchLine},
    {"line_parser", FuzzLineParser}, {"dos_names", FuzzDosNames},     {"utf8_row", FuzzUtf8Row},
    {"keys", FuzzKeys},              {nullptr, nullptr},
};

const FuzzTarget* FindFuzzTarget(std::string_view name) {
  for (const FuzzTarget* target = kFuzzTargets; target->name != nullptr; ++target)
    if (name == target->name) return target;
  return nullptr;
}

void SetFuzzFailureHandler(FuzzFailureHandler handler) { g_failure_handler = handler; }

namespace {

struct SavedDrives {
  std::string folder;
  std::string old_cwd;
  std::vector<std::pair<std::string, std::string>> old_env;  // name, value
};
SavedDrives g_saved;

}  // namespace

FuzzDrive::FuzzDrive() {
  std::string base = HostFileExists("/dev/shm") && ::access("/dev/shm", W_OK) == 0
                         ? "/dev/shm"
                         : std::filesystem::temp_directory_path().string();
  std::string pattern = base + "/qxfuzz.XXXXXX";
  char* made = ::mkdtemp(pattern.data());
  if (made == nullptr) {
    std::perror("qx fuzz: mkdtemp");
    std::abort();
  }
  // The drive folder as InitDrives will see it: without links.
  char* real = ::realpath(made, nullptr);
  g_saved.folder = real != nullptr ? real : made;
  std::free(real);
  g_saved.old_cwd = std::filesystem::current_path().string();
  g_saved.old_env.clear();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string name = std::string("QX_DRIVE_") + letter;
    if (const char* value = std::getenv(name.c_str())) g_saved.old_env.emplace_back(name, value);
    ::unsetenv(name.c_str());
  }
  ::setenv("QX_DRIVE_C", g_saved.folder.c_str(), 1);
  std::filesystem::current_path(g_saved.folder);
  if (InitDrives() != DosError::kNone) {
    std::fprintf(stderr, "qx fuzz: cannot map drive C: on %s\n", g_saved.folder.c_str());
    std::abort();
  }
  g_folder = g_saved.folder;
}

FuzzDrive::~FuzzDrive() {
  CloseAllChannels();
  std::error_code ignored;
  std::filesystem::current_path(g_saved.old_cwd, ignored);
  ::unsetenv("QX_DRIVE_C");
  for (const auto& [name, value] : g_saved.old_env) ::setenv(name.c_str(), value.c_str(), 1);
  (void)InitDrives();
  std::filesystem::remove_all(g_saved.folder, ignored);
  g_folder.clear();
}
