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

#include "core/menu_state.h"
#include "docs/doc_format.h"
#include "docs/documentation.h"
#include "host/console.h"
#include "host/dos_error.h"
#include "host/dos_files.h"

namespace {

constexpr std::string_view kRemovingMessage = "Removing Control Codes and Leading Spaces on ";
constexpr int kProgressRowNumber = 3;
constexpr size_t kTabGroup = 8;
constexpr char kBlank = ' ';
constexpr char kTab = '\t';

constexpr size_t kBlock = 16;

// Codes 1 to 31 but tab become blanks; everything else stays.
inline unsigned char ControlToBlank(unsigned char code) {
  bool control = static_cast<unsigned char>(code - 1) < 31 && code != kTab;
  return control ? static_cast<unsigned char>(kBlank) : code;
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
  RunTimeError(error, file);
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

ProgressRow::ProgressRow() {
  // The format is split once into its fields: the text before each run of
  // "#" and the run's width.
  std::string_view rest = kProgressFormat;
  for (Field& field : fields_) {
    size_t hash = rest.find('#');
    size_t end = rest.find_first_not_of('#', hash);
    if (end == std::string_view::npos) end = rest.size();
    field.before = rest.substr(0, hash);
    field.width = end - hash;
    rest.remove_prefix(end);
  }
  tail_ = rest;
}

size_t ProgressRow::FieldText(int i, int32_t value, char* out) const {
  char digits[kFieldTextSize];
  auto length =
      static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
  size_t pad = 0;
  if (length > fields_[i].width) {
    *out++ = '%';
  } else {
    pad = fields_[i].width - length;
    std::fill(out, out + pad, kBlank);
  }
  std::copy(digits, digits + length, out + pad);
  return length > fields_[i].width ? length + 1 : fields_[i].width;
}

std::string_view ProgressRow::Format(int32_t processed, int32_t trimmed, int32_t tabbed) {
  const int32_t values[kFields] = {processed, trimmed, tabbed};
  row_.clear();
  for (int i = 0; i < kFields; ++i) {
    char text[kFieldTextSize];
    row_ += fields_[i].before;
    row_.append(text, FieldText(i, values[i], text));
  }
  row_ += tail_;
  return row_;
}

void ProgressRow::Show(int32_t processed, int32_t trimmed, int32_t tabbed) {
  const int32_t values[kFields] = {processed, trimmed, tabbed};
  // Only the fields whose count changed are written, when every field keeps
  // its width; the line break after the last one leaves the cursor where
  // writing the whole row would.
  char text[kFields][kFieldTextSize];
  size_t length[kFields] = {};
  bool same_layout = shown_;
  int last_changed = -1;
  for (int i = 0; i < kFields && same_layout; ++i) {
    if (values[i] == shown_values_[i]) continue;
    length[i] = FieldText(i, values[i], text[i]);
    same_layout = length[i] == shown_lengths_[i];
    last_changed = i;
  }
  if (!same_layout) {
    MoveCursor(kProgressRowNumber, 1);
    WriteText(Format(processed, trimmed, tabbed), true);
    for (int i = 0; i < kFields; ++i) {
      shown_values_[i] = values[i];
      shown_lengths_[i] = FieldText(i, values[i], text[i]);
    }
    shown_ = true;
    return;
  }
  size_t column = 1;
  for (int i = 0; i < kFields; ++i) {
    column += fields_[i].before.size();
    if (values[i] != shown_values_[i]) {
      MoveCursor(kProgressRowNumber, static_cast<int>(column));
      WriteText(std::string_view(text[i], length[i]), i == last_changed);
      shown_values_[i] = values[i];
    }
    column += shown_lengths_[i];
  }
  if (last_changed < 0) {
    MoveCursor(kProgressRowNumber, static_cast<int>(column + tail_.size()));
    WriteText("", true);
  }
}

void NormaliseDocumentation() {
  const Text& doc_path = Menu.DocFile;
  const Text backup_path = WithExtension(doc_path, ".BAK");
  const Text temp_path = WithExtension(doc_path, ".$$$");

  // A documentation file that cannot be written (read-only) is left as it
  // is: the rewrite would put a writable file in its place.
  Check(OpenFile(kDocChannel, doc_path, OpenMode::kRecords), doc_path);
  Check(CloseChannel(kDocChannel), doc_path);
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
  // DOS refuses a rename onto any existing name with "File already exists",
  // whatever the target's attributes.
  DosError renamed =
      FileExists(backup_path) ? DosError::kFileAlreadyExists : RenameFile(doc_path, backup_path);
  if (DosError error = renamed; error != DosError::kNone) {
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
