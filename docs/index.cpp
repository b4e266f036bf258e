// OpenDocumentation: the documentation file opened once at start-up, its
// index taken from the trailer, or built after the file is normalised.
//
// A trailer is valid when the file is at least 2,004 bytes long, the line at
// byte S - 2,004 begins "@@@\PGMS  " and another line follows it. Anything
// else (a short file, an empty one, a damaged trailer, bytes after it) has
// the index built, as "/R" does.
#include "docs/index.h"

#include <algorithm>
#include <string>

#include "core/menu_state.h"
#include "docs/doc_format.h"
#include "docs/index_builder.h"
#include "docs/normaliser.h"
#include "host/console.h"
#include "host/dos_channels.h"
#include "host/dos_error.h"
#include "host/dos_files.h"
#include "host/process.h"

namespace {

constexpr char kNoDocumentationFile[] =
    "      * * * * * * * * * * NO DOCUMENTATION FILE EXISTS * * * * * * * * * *";
constexpr char kReadingIndex[] = "Reading Index";
constexpr char kBuildingIndex[] = "Building Index, Please Wait";
constexpr int kBuildRow = 4;
constexpr int kMarkerColumn = 30;
// The zone after the name's: NextZone from column 40.
constexpr int kOffsetColumn = 43;
// The entries a trailer line has room for.
constexpr size_t kTrailerEntries = (kTrailerLineLength - kNamesLinePrefix.size()) / kEntryWidth;

// A build that indexed more markers than the trailer keeps says so when the
// menu ends: how many there are, and which programs lose their
// documentation from the next start on.
void NoticeLeftOutMarkers() {
  const size_t count = Menu.IndexNames.size() / kEntryWidth;
  if (count <= kTrailerEntries) return;
  Text first = Menu.IndexNames.substr(kTrailerEntries * kEntryWidth, kEntryWidth);
  first.erase(first.find_last_not_of(' ') + 1);
  // The notice is printed on the terminal as it stands, where a byte beyond
  // ASCII can begin a control sequence (C1 codes); the normaliser has made
  // blanks of the codes below 32 already.
  for (char& c : first)
    if (static_cast<unsigned char>(c) > '~') c = '?';
  if (first.empty()) first = "a marker without a name";
  const size_t after = count - kTrailerEntries - 1;
  const Text number = std::to_string(kTrailerEntries + 1);
  AddEndNotice(Menu.DocFile + " has " + std::to_string(count) +
               " program markers; its index keeps the first " + std::to_string(kTrailerEntries) +
               ", so from the next start " + first + " (marker " + number + ")" +
               (after == 0 ? " shows" : " and the " + std::to_string(after) + " after it show") +
               " no documentation. Keep at most " + std::to_string(kTrailerEntries) +
               " markers before a line \"@@@\\EOD\"; see DOCUMENTATION FILES in qx(1).");
}

void OpenForReading() {
  CheckOrExit(OpenFile(kDocChannel, Menu.DocFile, OpenMode::kInput), Menu.DocFile);
}

void ReadDocLine(Text* line) { CheckOrExit(ReadLine(kDocChannel, line), Menu.DocFile); }

// Takes the index from the trailer when the file has a valid one and no
// rebuild was asked for; false (nothing shown, nothing taken) otherwise.
bool TakeIndexFromTrailer() {
  int32_t size = 0;
  CheckOrExit(FileSize(kDocChannel, &size), Menu.DocFile);
  if (size < kTrailerBytes) return false;
  CheckOrExit(SetPosition(kDocChannel, size - kTrailerBytes + 1), Menu.DocFile);
  // A Ctrl-Z at the trailer position ends the file there: no trailer.
  if (AtEnd(kDocChannel)) return false;
  Text names;
  ReadDocLine(&names);
  if (!names.starts_with(kNamesLinePrefix) || Menu.RebuildIndex != kFalse) return false;
  // A names line that ends the file has no offsets line to pair with.
  if (AtEnd(kDocChannel)) return false;
  WriteText(kReadingIndex, true);
  Menu.IndexNames = EntriesOfTrailerLine(names);
  // The next line is the offsets line; its prefix is not looked at.
  Text offsets;
  ReadDocLine(&offsets);
  Menu.IndexOffsets = EntriesOfTrailerLine(offsets);
  return true;
}

// The backup's and the temporary file's names: the documentation file's with
// its extension (the last four characters) replaced.
Text Sibling(std::string_view extension) {
  const Text& doc = Menu.DocFile;
  return doc.substr(0, doc.size() >= 4 ? doc.size() - 4 : 0) + Text(extension);
}

// Normalises the file and indexes every marker of its indexed part in the
// same pass, appends the trailer and leaves the file open for reading.
void BuildIndex() {
  CheckOrExit(CloseChannel(kDocChannel), Menu.DocFile);
  IndexBuilder index;
  NormaliseAndIndex(&index);

  CheckOrExit(OpenFile(kDocChannel, Menu.DocFile, OpenMode::kAppend), Menu.DocFile);
  // The trailer holds the first 99 entries; the index in memory keeps them
  // all for this run.
  CheckOrExit(WriteLine(kDocChannel, TrailerLine(kNamesLinePrefix, Menu.IndexNames)), Menu.DocFile);
  CheckOrExit(WriteLine(kDocChannel, TrailerLine(kOffsetsLinePrefix, Menu.IndexOffsets)), Menu.DocFile);
  CheckOrExit(CloseChannel(kDocChannel), Menu.DocFile);
  OpenForReading();
  // The build's own lines on the screen are drawn over by the menu at once,
  // and the file was rewritten: the user hears of it as the menu ends.
  const size_t programs = Menu.IndexNames.size() / kEntryWidth;
  AddEndNotice("indexed " + Menu.DocFile + " (" + std::to_string(programs) +
               (programs == 1 ? " program" : " programs") + "); its previous version is kept as " +
               Sibling(".BAK"));
  NoticeLeftOutMarkers();
}

// A build cut off between its two renames (the process killed there) left
// the previous text as the backup and the new one as the temporary file, and
// no documentation file. The previous text is put back under its own name and
// the temporary file removed, so this start builds the index as though that
// build had never begun.
void TakeUpCutOffBuild() {
  const Text backup = Sibling(".BAK");
  const Text temp = Sibling(".$$$");
  if (FileExists(Menu.DocFile) || !FileExists(backup) || !FileExists(temp)) return;
  if (RenameFile(backup, Menu.DocFile) == DosError::kNone) (void)DeleteFiles(temp);
}

}  // namespace

void IndexBuilder::Start() {
  Menu.IndexNames.clear();
  Menu.IndexOffsets.clear();
  ForgetEntryTable();
  offset_ = 0;
  stopped_ = false;
  MoveCursor(kBuildRow, 1);
  WriteText(kBuildingIndex, true);
}

void IndexBuilder::TakeAtLine(std::string_view line) {
  LineKind kind = KindOfLine(line);
  if (kind == LineKind::kText) return;
  if (kind == LineKind::kDirective) {
    if (line.starts_with(kEndOfIndexedPart)) stopped_ = true;
    return;
  }
  Text name = NameEntry(line);
  Text position = OffsetEntry(offset_);
  // The name at column 30, blanks up to the next zone (column 43) and the
  // offset there, then a line break: what WriteText, NextZone and WriteText
  // with a line break give on row 4, written straight into its cells.
  char shown[kOffsetColumn - kMarkerColumn + kEntryWidth];
  std::copy(name.begin(), name.end(), shown);
  std::fill(shown + kEntryWidth, shown + (kOffsetColumn - kMarkerColumn), ' ');
  std::copy(position.begin(), position.end(), shown + (kOffsetColumn - kMarkerColumn));
  WriteAt(kBuildRow, kMarkerColumn, std::string_view(shown, sizeof shown));
  MoveCursor(kBuildRow + 1, 1);
  Menu.IndexNames += name;
  Menu.IndexOffsets += position;
}

void IndexBuilder::Finish() { MoveCursor(kBuildRow + 1, 1); }

void OpenDocumentation() {
  Menu.IndexNames.clear();
  Menu.IndexOffsets.clear();
  ForgetEntryTable();
  ClearDocLines();
  Menu.DocAvailable = kTrue;
  TakeUpCutOffBuild();
  // The one guarded open: without the file the run goes on without
  // documentation.
  if (OpenFile(kDocChannel, Menu.DocFile, OpenMode::kInput) != DosError::kNone) {
    Menu.DocAvailable = kFalse;
    Menu.DocLines[0] = kNoDocumentationFile;
    ReportTextStorage(static_cast<int64_t>(Menu.DocLines[0].size()));
    return;
  }
  if (!TakeIndexFromTrailer()) BuildIndex();
  ReportTextStorage(0);
}
