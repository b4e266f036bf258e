// NormaliseDocumentation: the documentation file rewritten clean, the
// previous version kept as the backup file.
//
// The new text is written to a temporary file in the same folder (the
// documentation file's name with the extension ".$$$"). Only when it is
// complete is the old backup deleted and are the two renames made, so a
// failure on the way (a full disk, say) never leaves a partial documentation
// file: the temporary file is removed and the documentation file stays as it
// was. Were the old text renamed to the backup first, as a plain rewrite does,
// the next start would find a partial file without a trailer and delete the
// backup, the only whole copy, to make room for it.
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

namespace {

constexpr std::string_view kRemovingMessage = "Removing Control Codes and Leading Spaces on ";
constexpr size_t kTabGroup = 8;
constexpr char kBlank = ' ';
constexpr char kTab = '\t';
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

constexpr size_t kBlock = 16;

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

// Ends the process for a failure while the new text is made: both channels
// closed, the temporary file removed, the documentation file untouched.
[[noreturn]] void Abandon(DosError error, std::string_view file, const Text& temp_path) {
  (void)CloseChannel(kDocChannel);
  (void)CloseChannel(kBackupChannel);
  (void)DeleteFiles(temp_path);
  ExitWithError(error, file);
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

void NormaliseDocumentation() { NormaliseAndIndex(nullptr); }

void NormaliseAndIndex(IndexBuilder* index) {
  const Text& doc_path = Menu.DocFile;
  const Text backup_path = WithExtension(doc_path, ".BAK");
  const Text temp_path = WithExtension(doc_path, ".$$$");

  // A documentation file that cannot be written (read-only) is left as it
  // is: the rewrite would put a writable file in its place.
  CheckOrExit(OpenFile(kDocChannel, doc_path, OpenMode::kRecords), doc_path);
  CheckOrExit(CloseChannel(kDocChannel), doc_path);
  CheckOrExit(OpenFile(kBackupChannel, doc_path, OpenMode::kInput), doc_path);
  if (DosError error = OpenFile(kDocChannel, temp_path, OpenMode::kOutput);
      error != DosError::kNone)
    Abandon(error, temp_path, temp_path);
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
  ProgressRow progress;
  // Lines are views into the backup channel's buffer where they lie whole in
  // it, and only a line that changes more than its end is copied.
  // The read that finds nothing left ends the loop, as the end test before
  // it would.
  std::string_view line;
  bool plain = false;
  Text scratch;
  for (;;) {
    DosError read = ReadLineView(kBackupChannel, &line, &plain);
    if (read == DosError::kInputPastEnd) break;
    if (read != DosError::kNone) Abandon(read, doc_path, temp_path);
    // An editor's UTF-8 byte order mark before the first line is no text:
    // left in place, it would hide a marker on that line.
    if (processed == 0 && line.starts_with(kUtf8ByteOrderMark))
      line.remove_prefix(kUtf8ByteOrderMark.size());
    if (line.starts_with(kTrailerStart)) break;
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
    if (written != DosError::kNone) Abandon(written, temp_path, temp_path);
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
  if (index != nullptr) index->Finish();
  // The final counts and the last marker, shown now: the console shown
  // every so often during the pass may have last shown counts still running.
  PresentConsole();
  if (DosError error = CloseChannel(kDocChannel); error != DosError::kNone)
    Abandon(error, temp_path, temp_path);
  if (DosError error = CloseChannel(kBackupChannel); error != DosError::kNone)
    Abandon(error, doc_path, temp_path);

  // The new text is whole: now the old backup goes (usually there is none,
  // so this failure is ignored) and the files take their names. A backup that
  // could not be deleted makes the first rename fail: "File already exists".
  (void)DeleteFiles(backup_path);
  // DOS refuses a rename onto any existing name with "File already exists",
  // whatever the target's attributes.
  DosError renamed =
      FileExists(backup_path) ? DosError::kFileAlreadyExists : RenameFile(doc_path, backup_path);
  if (DosError error = renamed; error != DosError::kNone) {
    (void)DeleteFiles(temp_path);
    ExitWithError(error, backup_path);
  }
  if (DosError error = RenameFile(temp_path, doc_path); error != DosError::kNone) {
    // Put the old text back under its own name; failing that it stays whole
    // in the backup.
    (void)RenameFile(backup_path, doc_path);
    (void)DeleteFiles(temp_path);
    ExitWithError(error, doc_path);
  }
}
