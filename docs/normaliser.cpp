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
#include <limits>

#include "core/menu_state.h"
#include "docs/doc_format.h"
#include "docs/documentation.h"
#include "docs/index_builder.h"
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

inline unsigned IsControl(unsigned char code) {
  return static_cast<unsigned>(static_cast<unsigned char>(code - 1) < 31) &
         static_cast<unsigned>(code != kTab);
}

// True when the bytes hold a code from 1 to 31 other than tab. Only looks,
// in blocks without branches that the compiler turns into a few vector
// instructions: most lines hold no control code.
bool HasControlCode(const unsigned char* bytes, size_t size) {
  unsigned found = 0;
  size_t i = 0;
  for (; i + kBlock <= size; i += kBlock)
    for (size_t j = 0; j < kBlock; ++j) found |= IsControl(bytes[i + j]);
  for (; i < size; ++i) found |= IsControl(bytes[i]);
  return found != 0;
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

LineChanges NormaliseView(std::string_view* line, Text* scratch) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(line->data());
  size_t size = line->size();
  size_t lead = 0;
  while (lead < size && lead < kTabGroup && bytes[lead] == kBlank) ++lead;
  if (lead == kTabGroup || HasControlCode(bytes, size)) {
    scratch->assign(*line);
    LineChanges changes = NormaliseLine(scratch);
    *line = *scratch;
    return changes;
  }
  LineChanges changes;
  size_t kept = size;
  while (kept > 0 && bytes[kept - 1] == kBlank) --kept;
  changes.trimmed = kept != size;
  line->remove_suffix(size - kept);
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

void ProgressRow::ShowWhole(const int32_t* values) {
  MoveCursor(kProgressRowNumber, 1);
  WriteText(Format(values[0], values[1], values[2]), true);
  size_t column = 1;
  for (int i = 0; i < kFields; ++i) {
    Field& field = fields_[i];
    column += field.before.size();
    field.value = values[i];
    field.length = FieldText(i, values[i], field.text);
    field.column = static_cast<int>(column);
    column += field.length;
  }
  shown_ = true;
}

bool ProgressRow::CountUp(Field* field, size_t* first) {
  size_t at = field->length;
  while (at > 0 && field->text[at - 1] == '9') --at;
  if (at == 0) return false;  // all nines: one more digit
  char& c = field->text[at - 1];
  if (c == kBlank)
    c = '1';  // the padding gives room for the new digit
  else if (c >= '0' && c <= '8')
    ++c;
  else
    return false;  // "%": the count is already wider than its field
  std::fill(field->text + at, field->text + field->length, '0');
  *first = at - 1;
  return true;
}

void ProgressRow::Show(int32_t processed, int32_t trimmed, int32_t tabbed) {
  const int32_t values[kFields] = {processed, trimmed, tabbed};
  if (!shown_) {
    ShowWhole(values);
    return;
  }
  for (int i = 0; i < kFields; ++i) {
    Field& field = fields_[i];
    if (values[i] == field.value) continue;
    size_t first = 0;
    bool one_up =
        field.value < std::numeric_limits<int32_t>::max() && values[i] == field.value + 1;
    if (!one_up || !CountUp(&field, &first)) {
      char text[kFieldTextSize];
      size_t length = FieldText(i, values[i], text);
      if (length != field.length) {
        // The field grows or shrinks, and what follows it moves.
        ShowWhole(values);
        return;
      }
      while (first < length && text[first] == field.text[first]) ++first;
      std::copy(text, text + length, field.text);
    }
    field.value = values[i];
    WriteAt(kProgressRowNumber, field.column + static_cast<int>(first),
            std::string_view(field.text + first, field.length - first));
  }
  // Where writing the row and a line break leaves the cursor.
  MoveCursor(kProgressRowNumber + 1, 1);
}

void NormaliseDocumentation() { NormaliseAndIndex(nullptr); }

void NormaliseAndIndex(IndexBuilder* index) {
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
  if (index != nullptr) index->Start();

  // Counted in 32 bits: a file of more than 32,767 lines shows its counts in
  // full rather than wrapping below 0.
  int32_t processed = 0;
  int32_t trimmed = 0;
  int32_t tabbed = 0;
  ProgressRow progress;
  // Lines are views into the backup channel's buffer where they lie whole in
  // it, and only a line that changes more than its end is copied.
  std::string_view line;
  Text scratch;
  while (!AtEnd(kBackupChannel)) {
    if (DosError error = ReadLineView(kBackupChannel, &line); error != DosError::kNone)
      Abandon(error, doc_path, temp_path);
    if (line.starts_with(kTrailerStart)) break;
    ++processed;
    LineChanges changes = NormaliseView(&line, &scratch);
    trimmed += changes.trimmed;
    tabbed += changes.tabbed;
    if (DosError error = WriteLine(kDocChannel, line); error != DosError::kNone)
      Abandon(error, temp_path, temp_path);
    // The line as written: it holds no CR, LF, NUL or Ctrl-Z (the reader
    // drops NULs, the rest became blanks), so reading the new file back
    // would give this very line, and the index may be built from it here.
    if (index != nullptr) index->Take(line);
    progress.Show(processed, trimmed, tabbed);
  }
  if (index != nullptr) index->Finish();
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
