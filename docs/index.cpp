// OpenDocumentation: the documentation file opened once at start-up, its
// index taken from the trailer, or built after the file is normalised.
//
// A trailer is valid when the file is at least 2,004 bytes long, the line at
// byte S - 2,004 begins "@@@\PGMS  " and another line follows it, and its
// index still fits the text (each entry's offset follows a marker of its
// name, and no marker follows the last entry's). Anything else (a short
// file, an empty one, a damaged trailer, bytes after it, an edit that kept
// the trailer) has the index built, as "/R" does.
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

// The index entry k names the marker line that ends right before its offset.
// A line longer than the look back cannot be told from here and passes.
bool EntryNamesItsMarker(int64_t k, int64_t offset, int64_t text_end) {
  constexpr int64_t kLookBack = 512;
  if (offset < 2 || offset > text_end) return false;
  const int64_t from = std::max<int64_t>(0, offset - kLookBack);
  Text bytes;
  CheckOrExit(ReadBytesAt(kDocChannel, from, static_cast<size_t>(offset - from), &bytes),
              Menu.DocFile);
  if (!bytes.ends_with("\r\n")) return false;
  bytes.resize(bytes.size() - 2);
  const size_t lf = bytes.rfind('\n');
  if (lf == Text::npos && from > 0) return true;
  const std::string_view line = std::string_view(bytes).substr(lf == Text::npos ? 0 : lf + 1);
  // The names in memory lost the blanks of blank entries at their end.
  const size_t at = std::min(static_cast<size_t>(k) * kEntryWidth, Menu.IndexNames.size());
  Text name = Menu.IndexNames.substr(at, kEntryWidth);
  name.resize(kEntryWidth, ' ');
  return KindOfLine(line) == LineKind::kMarker && NameEntry(line) == name;
}

// True when the lines from byte `from` (a line start) hold a program marker
// before any "@@@\EOD" line and before the trailer: a program added after
// the last one the index names.
bool MarkerAfter(int64_t from) {
  CheckOrExit(SetPosition(kDocChannel, static_cast<int32_t>(from + 1)), Menu.DocFile);
  Text line;
  while (!AtEnd(kDocChannel)) {
    ReadDocLine(&line);
    if (line.starts_with(kEndOfIndexedPart) || line.starts_with(kNamesLinePrefix)) return false;
    if (KindOfLine(line) == LineKind::kMarker) return true;
  }
  return false;
}

// True when the index taken from the trailer still fits the text: every
// entry names the marker line right before its offset, and (unless the
// trailer is full, when later markers are left out by design) no marker
// follows the last one it names. An edit in an editor that kept the trailer
// moves the offsets or adds a program the index does not know.
bool IndexFitsText() {
  int32_t size = 0;
  CheckOrExit(FileSize(kDocChannel, &size), Menu.DocFile);
  const int64_t text_end = static_cast<int64_t>(size) - kTrailerBytes;
  int64_t last = 0;
  int64_t k = 0;
  for (;; ++k) {
    int64_t offset = 0;
    if (!OffsetOfEntry(Menu.IndexOffsets, k, &offset)) {
      // The blanks after the last entry end the index; anything else is damage.
      const size_t at = static_cast<size_t>(k) * kEntryWidth;
      if (at >= Menu.IndexOffsets.size() ||
          Menu.IndexOffsets.find_first_not_of(' ', at) == Text::npos)
        break;
      return false;
    }
    if (offset <= last || !EntryNamesItsMarker(k, offset, text_end)) return false;
    last = offset;
  }
  if (static_cast<size_t>(k) >= kTrailerEntries) return true;
  return !MarkerAfter(last);
}

// Takes the index from the trailer when the file has a valid one that still
// fits its text and no rebuild was asked for; false (nothing shown) otherwise,
// with *stale set when the trailer was valid but no longer fits.
bool TakeIndexFromTrailer(bool* stale) {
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
  Menu.IndexNames = EntriesOfTrailerLine(names);
  // The next line is the offsets line; its prefix is not looked at.
  Text offsets;
  ReadDocLine(&offsets);
  Menu.IndexOffsets = EntriesOfTrailerLine(offsets);
  if (!IndexFitsText()) {
    *stale = true;
    return false;
  }
  WriteText(kReadingIndex, true);
  return true;
}

// The backup's name: the documentation file's with
// its extension (the last four characters) replaced.
Text Sibling(std::string_view extension) {
  const Text& doc = Menu.DocFile;
  return doc.substr(0, doc.size() >= 4 ? doc.size() - 4 : 0) + Text(extension);
}

// Normalises the file and indexes every marker of its indexed part in the
// same pass (the trailer is written into the new file before it takes its
// place) and leaves the file open for reading. A build that cannot be
// completed (a full disk) leaves both files as they were: the menu comes up
// on the file as it is, without its index, and says so as it ends.
void BuildIndex(bool stale) {
  CheckOrExit(CloseChannel(kDocChannel), Menu.DocFile);
  IndexBuilder index;
  const BuildResult built = NormaliseAndIndex(&index);
  if (built.error != DosError::kNone) {
    Menu.IndexNames.clear();
    Menu.IndexOffsets.clear();
    ForgetEntryTable();
    AddEndNotice("could not index " + Menu.DocFile + ": " +
                 DosErrorMessage(built.error, built.file) + "; it and " + Sibling(".BAK") +
                 " are as they were, and its programs showed no documentation");
    if (OpenFile(kDocChannel, Menu.DocFile, OpenMode::kInput) != DosError::kNone)
      Menu.DocAvailable = kFalse;
    return;
  }
  OpenForReading();
  // The build's own lines on the screen are drawn over by the menu at once,
  // and the file was rewritten: the user hears of it as the menu ends.
  const size_t programs = Menu.IndexNames.size() / kEntryWidth;
  AddEndNotice("indexed " + Menu.DocFile + " (" + std::to_string(programs) +
               (programs == 1 ? " program" : " programs") + ")" +
               (stale ? ", whose index no longer fitted its text" : "") +
               (built.backup_made ? "; its previous version is kept as " + Sibling(".BAK")
                                  : "; " + Sibling(".BAK") + " is left as it was"));
  NoticeLeftOutMarkers();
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
  // The one guarded open: without the file the run goes on without
  // documentation.
  if (OpenFile(kDocChannel, Menu.DocFile, OpenMode::kInput) != DosError::kNone) {
    Menu.DocAvailable = kFalse;
    Menu.DocLines[0] = kNoDocumentationFile;
    ReportTextStorage(static_cast<int64_t>(Menu.DocLines[0].size()));
    return;
  }
  bool stale = false;
  if (!TakeIndexFromTrailer(&stale)) BuildIndex(stale);
  ReportTextStorage(0);
}
