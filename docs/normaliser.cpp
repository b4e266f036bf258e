// NormaliseDocumentation: the documentation file rewritten clean, the
// previous version kept as the backup file.
//
// The new text, and on the build road its trailer, is written whole to a
// scratch file of the menu's own beside the documentation file (a hidden
// name created exclusively, host/replace_file.h, so no user's file is ever
// taken for it and two menus never share one). Only then does the previous
// file get a second name that becomes the backup, and the scratch file take
// the documentation file's place, each by one rename: at every moment the
// documentation file's name holds a whole file, the old or the new, and a
// failure on the way (a full disk, a kill) leaves both files as they were.
// The host names stay: a "tools.qxd" is rewritten as "tools.qxd".
#include "docs/normaliser.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/menu_state.h"
#include "docs/doc_format.h"
#include "docs/index_builder.h"
#include "docs/progress_row.h"
#include "host/console.h"
#include "host/dos_channels.h"
#include "host/dos_channels_plain.h"
#include "host/dos_error.h"
#include "host/dos_files.h"
#include "host/dos_paths.h"
#include "host/host_files.h"
#include "host/replace_file.h"

namespace {

constexpr std::string_view kRemovingMessage = "Removing Control Codes and Leading Spaces on ";
constexpr size_t kTabGroup = 8;
constexpr char kBlank = ' ';
constexpr char kTab = '\t';
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

constexpr size_t kBlock = 16;
// The kind of the scratch files of a rewrite (host/replace_file.h).
constexpr std::string_view kScratchKind = "doc";

// Codes 1 to 31 but tab become blanks; everything else stays.
inline unsigned char ControlToBlank(unsigned char code) {
  bool control = static_cast<unsigned char>(code - 1) < 31 && code != kTab;
  return control ? static_cast<unsigned char>(kBlank) : code;
}

inline unsigned IsControl(unsigned char code) {
  return static_cast<unsigned>(static_cast<unsigned char>(code - 1) < 31) &
         static_cast<unsigned>(code != kTab);
}

// Eight bytes at a time: bit 7 of each byte of the result is set where the
// byte of `word` is below `n` (at most 128), exactly, since no carry crosses
// from one byte into the next.
constexpr uint64_t kEachByte = 0x0101010101010101ULL;
inline uint64_t BytesBelow(uint64_t word, uint64_t n) {
  constexpr uint64_t kLow7 = 0x7F * kEachByte;
  constexpr uint64_t kBit7 = 0x80 * kEachByte;
  return ~(((word & kLow7) + (0x80 - n) * kEachByte) | word) & kBit7;
}
inline uint64_t BytesEqual(uint64_t word, unsigned char byte) {
  return BytesBelow(word ^ (byte * kEachByte), 1);
}

// True when the bytes hold a code from 1 to 31 other than tab. Only looks,
// eight bytes a step: most lines hold no control code.
bool HasControlCode(const unsigned char* bytes, size_t size) {
  uint64_t found = 0;
  size_t i = 0;
  for (; i + sizeof found <= size; i += sizeof found) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + i, sizeof word);
    found |= BytesBelow(word, ' ') & ~BytesEqual(word, kTab) & ~BytesEqual(word, 0);
  }
  for (; i < size; ++i) found |= IsControl(bytes[i]);
  return found != 0;
}

// The usual line, in the loop itself: one known to hold no byte below 32
// whose first character is no blank (or that is too short for a tab) only
// loses its trailing blanks. False, with nothing done, for any other line.
inline bool TrimPlainLine(std::string_view* line, bool plain, LineChanges* changes) {
  if (!plain || (line->size() >= kTabGroup && (*line)[0] == kBlank)) return false;
  size_t size = line->size();
  size_t kept = size;
  while (kept > 0 && (*line)[kept - 1] == kBlank) --kept;
  changes->trimmed = kept != size;
  changes->tabbed = false;
  line->remove_suffix(size - kept);
  return true;
}

// The documentation file's path with its extension (the last four
// characters, ".QXD") replaced.
Text WithExtension(const Text& path, std::string_view extension) {
  size_t keep = path.size() >= extension.size() ? path.size() - extension.size() : 0;
  return path.substr(0, keep) + Text(extension);
}

}  // namespace

LineChanges NormaliseLine(Text* line) {
  LineChanges changes;
  // Blocks of a fixed size without branches, so the compiler turns the inner
  // loop into a few vector instructions: most lines hold no control code.
  auto* bytes = reinterpret_cast<unsigned char*>(line->data());
  size_t size = line->size();
  size_t i = 0;
  for (; i + kBlock <= size; i += kBlock)
    for (size_t j = 0; j < kBlock; ++j) bytes[i + j] = ControlToBlank(bytes[i + j]);
  for (; i < size; ++i) bytes[i] = ControlToBlank(bytes[i]);
  size_t last = line->find_last_not_of(kBlank);
  size_t kept = last == Text::npos ? 0 : last + 1;
  changes.trimmed = kept != line->size();
  line->resize(kept);
  // Leading blanks in groups of eight become tabs: the groups stop at the
  // first character that is not a blank, and a remainder under eight stays.
  size_t blanks = line->find_first_not_of(kBlank);
  if (blanks == Text::npos) blanks = line->size();
  size_t tabs = blanks / kTabGroup;
  if (tabs > 0) {
    line->replace(0, tabs * kTabGroup, tabs, kTab);
    changes.tabbed = true;
  }
  return changes;
}

namespace {

// NormaliseView without the copy of a line that only gains tabs: the line as
// written is *tabs tab characters followed by *line.
LineChanges NormaliseParts(std::string_view* line, Text* scratch, bool plain, size_t* tabs) {
  *tabs = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(line->data());
  size_t size = line->size();
  if (!plain && HasControlCode(bytes, size)) {
    scratch->assign(*line);
    LineChanges changes = NormaliseLine(scratch);
    *line = *scratch;
    return changes;
  }
  // No control code: NormaliseLine's steps on the view itself, the trailing
  // blanks first, then the groups of eight leading blanks, which are cut off
  // the view and counted.
  LineChanges changes;
  size_t kept = size;
  if (kept > 0 && bytes[kept - 1] == kBlank) {
    while (kept > 0 && bytes[kept - 1] == kBlank) --kept;
    changes.trimmed = true;
    line->remove_suffix(size - kept);
  }
  if (kept < kTabGroup || bytes[0] != kBlank) return changes;
  size_t blanks = 0;
  while (blanks < kept && bytes[blanks] == kBlank) ++blanks;
  *tabs = blanks / kTabGroup;
  line->remove_prefix(*tabs * kTabGroup);
  changes.tabbed = *tabs > 0;
  return changes;
}

// Enough tabs for the longest line's leading blanks.
const std::string kTabs(kMaxLineLength / kTabGroup + 1, kTab);

}  // namespace

LineChanges NormaliseView(std::string_view* line, Text* scratch) {
  size_t tabs = 0;
  LineChanges changes = NormaliseParts(line, scratch, false, &tabs);
  if (tabs > 0) {
    Text whole = kTabs.substr(0, tabs);
    whole.append(*line);
    *scratch = std::move(whole);
    *line = *scratch;
  }
  return changes;
}

void NormaliseDocumentation() {
  BuildResult result = NormaliseAndIndex(nullptr);
  if (result.error != DosError::kNone) ExitWithError(result.error, result.file);
}

namespace {

// Where the files of a rewrite lie on the host.
struct HostFiles {
  std::string doc;      // the documentation file itself (a link followed)
  std::string backup;   // the backup's host name, whether or not it exists yet
};

// The backup's name for a documentation file without one: the file's own
// host name with the extension "BAK" in the case of the file's extension
// ("tools.qxd" gives "tools.bak", "Tools.Qxd" "Tools.Bak"), so an editor or a
// checkout that knows the one name finds the other.
std::string NewBackupName(const std::string& doc_host_name) {
  size_t dot = doc_host_name.rfind('.');
  if (dot == std::string::npos || doc_host_name.size() - dot != 4) return doc_host_name + ".BAK";
  std::string name = doc_host_name.substr(0, dot + 1);
  const char upper[] = "BAK";
  for (int i = 0; i < 3; ++i) {
    char c = doc_host_name[dot + 1 + static_cast<size_t>(i)];
    name += (c >= 'a' && c <= 'z') ? static_cast<char>(upper[i] - 'A' + 'a') : upper[i];
  }
  return name;
}

DosError FindHostFiles(const Text& doc_path, const Text& backup_path, HostFiles* files) {
  ResolvedPath doc;
  if (DosError error = ResolveDosPath(doc_path, &doc); error != DosError::kNone) return error;
  if (!doc.exists) return DosError::kFileNotFound;
  // A documentation file that is a link is rewritten where it leads, and
  // stays a link.
  if (DosError error = FileToReplace(doc.host_path, &files->doc); error != DosError::kNone)
    return error;
  ResolvedPath backup;
  if (DosError error = ResolveDosPath(backup_path, &backup); error != DosError::kNone)
    return error;
  files->backup = backup.exists ? backup.host_path
                                : HostFolderOf(backup.host_path) + "/" +
                                      NewBackupName(doc.host_path.substr(
                                          HostFolderOf(doc.host_path).size() + 1));
  return DosError::kNone;
}

// True when the file `old` holds no text that the new file lacks: it is the
// new file's `text_bytes` of text alone, or followed by nothing but an index
// trailer. Then it need not become the backup, and the backup there (which
// may hold the user's own bytes from before the first build) stays.
bool HeldByNewFile(const std::string& old, const std::string& scratch, int64_t text_bytes) {
  int64_t size = 0;
  if (!HostFileSize(old, &size)) return false;
  if (size != text_bytes && size != text_bytes + kTrailerBytes) return false;
  if (size != text_bytes) {
    std::string tail;
    if (ReadHostBytes(old, text_bytes, static_cast<size_t>(kTrailerBytes), &tail) !=
            DosError::kNone ||
        !IsTrailer(tail))
      return false;
  }
  return SameLeadingBytes(old, scratch, text_bytes);
}

// Ends a build that cannot be completed: both channels closed, the scratch
// file removed, the documentation file and its backup as they were.
BuildResult Abandon(DosError error, std::string_view file, ScratchFile* scratch) {
  (void)CloseChannel(kDocChannel);
  (void)CloseChannel(kBackupChannel);
  scratch->Remove();
  return {error, Text(file), false};
}

}  // namespace

BuildResult NormaliseAndIndex(IndexBuilder* index) {
  const Text& doc_path = Menu.DocFile;
  const Text backup_path = WithExtension(doc_path, ".BAK");

  // A documentation file that cannot be written (read-only) is left as it
  // is: the rewrite would put a writable file in its place.
  CheckOrExit(OpenFile(kDocChannel, doc_path, OpenMode::kRecords), doc_path);
  CheckOrExit(CloseChannel(kDocChannel), doc_path);
  HostFiles files;
  CheckOrExit(FindHostFiles(doc_path, backup_path, &files), doc_path);
  const std::string folder = HostFolderOf(files.doc);
  // What a build killed part-way left here goes first.
  (void)RemoveStaleScratchFiles(folder);
  CheckOrExit(OpenFile(kBackupChannel, doc_path, OpenMode::kInput), doc_path);
  // A folder that refuses the new file refuses the rewrite: nothing changes.
  // The scratch file goes on any way out of here but its rename into place.
  ScratchFile new_file;
  if (DosError error = OpenScratch(kDocChannel, &new_file, folder, kScratchKind, doc_path);
      error != DosError::kNone) {
    (void)CloseChannel(kBackupChannel);
    ExitWithError(error, doc_path);
  }
  WriteText(Text(kRemovingMessage) + doc_path, true);
  if (index != nullptr) index->Start();
  // Shown at once, so a slow first read shows what is under way; from here
  // on the console is shown every so often while the lines run.
  PresentConsole();

  // Counted in 32 bits: a file of more than 32,767 lines shows its counts in
  // full rather than wrapping below 0.
  int32_t processed = 0;
  int32_t trimmed = 0;
  int32_t tabbed = 0;
  int64_t text_bytes = 0;
  ProgressRow progress;
  // Lines are views into the backup channel's buffer where they lie whole in
  // it, and only a line that changes more than its end is copied.
  // The read that finds nothing left ends the loop, as the end test before
  // it would.
  std::string_view line;
  bool plain = false;
  bool first = true;
  bool after_names_line = false;
  Text scratch;
  for (;;) {
    DosError read = ReadLineView(kBackupChannel, &line, &plain);
    if (read == DosError::kInputPastEnd) break;
    if (read != DosError::kNone) return Abandon(read, doc_path, &new_file);
    // An editor's UTF-8 byte order mark before the first line is no text:
    // left in place, it would hide a marker on that line. The first line is
    // the first one written: one after an old trailer's lines that go would
    // begin the new file, and its mark would go at the next build instead.
    if (first && line.starts_with(kUtf8ByteOrderMark)) line.remove_prefix(kUtf8ByteOrderMark.size());
    // An old trailer goes: its names line and the offsets line after it.
    // What follows a trailer is the user's text (added to an indexed file
    // with `cat >>` or at an editor's end of file) and stays.
    const bool offsets_line = after_names_line && line.starts_with(kOffsetsLinePrefix);
    after_names_line = line.starts_with(kTrailerStart);
    if (after_names_line || offsets_line) continue;
    first = false;
    ++processed;
    // The line as written is `tabs` tabs and then `line`: a line that only
    // gains tabs is not copied to put them in front.
    LineChanges changes;
    size_t tabs = 0;
    if (!TrimPlainLine(&line, plain, &changes))
      changes = NormaliseParts(&line, &scratch, plain, &tabs);
    trimmed += changes.trimmed;
    tabbed += changes.tabbed;
    DosError written = tabs == 0
                           ? WriteLine(kDocChannel, line)
                           : WriteLine(kDocChannel, std::string_view(kTabs).substr(0, tabs), line);
    if (written != DosError::kNone) return Abandon(written, doc_path, &new_file);
    text_bytes += static_cast<int64_t>(tabs + line.size()) + 2;
    // The line as written: it holds no CR, LF, NUL or Ctrl-Z (the reader
    // drops NULs, the rest became blanks), so reading the new file back
    // would give this very line, and the index may be built from it here.
    // One that begins with a tab is neither a marker nor a directive.
    if (index != nullptr) {
      if (tabs == 0)
        index->Take(line);
      else
        index->TakeText(tabs + line.size());
    }
    progress.Show(processed, trimmed, tabbed);
  }
  if (index != nullptr) {
    index->Finish();
    // The trailer goes into the new file before it takes its place, so the
    // documentation file is never without one. It holds the first 99
    // entries; the index in memory keeps them all for this run.
    for (auto [prefix, entries] : {std::pair{kNamesLinePrefix, &Menu.IndexNames},
                                   std::pair{kOffsetsLinePrefix, &Menu.IndexOffsets}})
      if (DosError error = WriteLine(kDocChannel, TrailerLine(prefix, *entries));
          error != DosError::kNone)
        return Abandon(error, doc_path, &new_file);
  }
  // The final counts and the last marker, shown now: the console shown
  // every so often during the pass may have last shown counts still running.
  PresentConsole();
  if (DosError error = CloseChannel(kDocChannel); error != DosError::kNone)
    return Abandon(error, doc_path, &new_file);
  if (DosError error = CloseChannel(kBackupChannel); error != DosError::kNone)
    return Abandon(error, doc_path, &new_file);
  const std::string new_path = new_file.path();
  const Replacement put = ReplaceKeepingBackup(
      &new_file, files.doc, files.backup, kScratchKind,
      [&](const std::string& old) { return HeldByNewFile(old, new_path, text_bytes); });
  if (put.error != DosError::kNone)
    return {put.error, put.at_backup ? backup_path : doc_path, false};
  return {DosError::kNone, {}, put.backup_made};
}
