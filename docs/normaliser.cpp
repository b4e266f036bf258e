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
#include <charconv>

#include "core/menu_state.h"
#include "docs/doc_format.h"
#include "docs/documentation.h"
#include "docs/normaliser.h"
#include "host/console.h"
#include "host/dos_error.h"
#include "host/dos_files.h"

namespace {

constexpr std::string_view kRemovingMessage = "Removing Control Codes and Leading Spaces on ";
constexpr int kProgressRowNumber = 3;
constexpr size_t kTabGroup = 8;
constexpr char kBlank = ' ';
constexpr char kTab = '\t';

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
  RunTimeError(error, file);
}

}  // namespace

LineChanges NormaliseLine(Text* line) {
  LineChanges changes;
  for (char& c : *line) {
    auto code = static_cast<unsigned char>(c);
    if (code >= 1 && code <= 31 && c != kTab) c = kBlank;
  }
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

std::string_view ProgressRow::Format(int32_t processed, int32_t trimmed, int32_t tabbed) {
  const int32_t values[] = {processed, trimmed, tabbed};
  size_t value = 0;
  next_.clear();
  for (size_t i = 0; i < kProgressFormat.size();) {
    if (kProgressFormat[i] != '#') {
      next_ += kProgressFormat[i++];
      continue;
    }
    size_t width = 0;
    while (i < kProgressFormat.size() && kProgressFormat[i] == '#') ++width, ++i;
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, values[value++]).ptr;
    auto length = static_cast<size_t>(end - digits);
    if (length > width)
      next_ += '%';
    else
      next_.append(width - length, kBlank);
    next_.append(digits, length);
  }
  return next_;
}

void ProgressRow::Show(int32_t processed, int32_t trimmed, int32_t tabbed) {
  Format(processed, trimmed, tabbed);
  // The row only ever grows (counts rise), so writing from the first
  // character that changed leaves the same row as writing it whole.
  size_t same = 0;
  if (next_.size() >= shown_.size())
    while (same < shown_.size() && shown_[same] == next_[same]) ++same;
  MoveCursor(kProgressRowNumber, static_cast<int>(same) + 1);
  WriteText(std::string_view(next_).substr(same), true);
  shown_.swap(next_);
}

void NormaliseDocumentation() {
  const Text& doc_path = Menu.DocFile;
  const Text backup_path = WithExtension(doc_path, ".BAK");
  const Text temp_path = WithExtension(doc_path, ".$$$");

  Check(OpenFile(kBackupChannel, doc_path, OpenMode::kInput), doc_path);
  if (DosError error = OpenFile(kDocChannel, temp_path, OpenMode::kOutput);
      error != DosError::kNone)
    Abandon(error, temp_path, temp_path);
  WriteText(Text(kRemovingMessage) + doc_path, true);

  // Counted in 32 bits: a file of more than 32,767 lines shows its counts in
  // full rather than wrapping below 0.
  int32_t processed = 0;
  int32_t trimmed = 0;
  int32_t tabbed = 0;
  ProgressRow progress;
  Text line;
  while (!AtEnd(kBackupChannel)) {
    if (DosError error = ReadLine(kBackupChannel, &line); error != DosError::kNone)
      Abandon(error, doc_path, temp_path);
    if (line.starts_with(kTrailerStart)) break;
    ++processed;
    LineChanges changes = NormaliseLine(&line);
    trimmed += changes.trimmed;
    tabbed += changes.tabbed;
    if (DosError error = WriteLine(kDocChannel, line); error != DosError::kNone)
      Abandon(error, temp_path, temp_path);
    progress.Show(processed, trimmed, tabbed);
  }
  if (DosError error = CloseChannel(kDocChannel); error != DosError::kNone)
    Abandon(error, temp_path, temp_path);
  if (DosError error = CloseChannel(kBackupChannel); error != DosError::kNone)
    Abandon(error, doc_path, temp_path);

  // The new text is whole: now the old backup goes (usually there is none,
  // so this failure is ignored) and the files take their names. A backup that
  // could not be deleted makes the first rename fail: "File already exists".
  (void)DeleteFiles(backup_path);
  if (DosError error = RenameFile(doc_path, backup_path); error != DosError::kNone) {
    (void)DeleteFiles(temp_path);
    RunTimeError(error, backup_path);
  }
  if (DosError error = RenameFile(temp_path, doc_path); error != DosError::kNone) {
    // Put the old text back under its own name; failing that it stays whole
    // in the backup.
    (void)RenameFile(backup_path, doc_path);
    (void)DeleteFiles(temp_path);
    RunTimeError(error, doc_path);
  }
}
