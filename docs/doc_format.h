// The documentation file's format, shared by the index, the normaliser and
// the loader.
//
// A documentation file is a text file of CR LF lines. A line that begins
// "@@@" is a program marker, unless its fourth character is a backslash: then
// it is a directive line, which ends the text of the program before it. Every
// other line is documentation text. The file ends with an index trailer of two
// lines of exactly 1,000 characters: "@@@\PGMS  " and 99 name entries of 10
// characters, then "@@@\START " and 99 offset entries, each the decimal byte
// position of the first line after a marker, left-aligned in 10 characters.
// In memory the index is two texts of 10-character entries, IndexNames and
// IndexOffsets, without the prefixes and without a limit on their number.
#ifndef QX_DOCS_DOC_FORMAT_H
#define QX_DOCS_DOC_FORMAT_H

#include <cstdint>
#include <string_view>

#include "core/menu_state.h"

/// Starts every marker and directive line.
inline constexpr std::string_view kMarkerStart = "@@@";
/// Starts a directive line.
inline constexpr std::string_view kDirectiveStart = "@@@\\";
/// The end of the indexed part: markers after it are not indexed.
inline constexpr std::string_view kEndOfIndexedPart = "@@@\\EOD";
/// Starts the trailer: the normaliser drops this line and all after it.
inline constexpr std::string_view kTrailerStart = "@@@\\PGMS";
/// The 10-character prefixes of the trailer's names and offsets lines.
inline constexpr std::string_view kNamesLinePrefix = "@@@\\PGMS  ";
inline constexpr std::string_view kOffsetsLinePrefix = "@@@\\START ";

/// Width of a name or offset entry, and of a grid cell.
inline constexpr size_t kEntryWidth = 10;
/// Length of each trailer line without its CR LF.
inline constexpr size_t kTrailerLineLength = 1000;
/// The whole trailer: two lines with their CR LF.
inline constexpr int32_t kTrailerBytes = 2 * (static_cast<int32_t>(kTrailerLineLength) + 2);

/// Channel of the documentation file.
inline constexpr int kDocChannel = 2;
/// Channel of its backup while the normaliser reads it.
inline constexpr int kBackupChannel = 3;

enum class LineKind { kText, kMarker, kDirective };

/// A marker begins "@@@" with a fourth character other than "\" ("@@@" alone
/// is one); a directive begins "@@@\"; anything else is text. Exact and
/// case-sensitive.
LineKind KindOfLine(std::string_view line);

/// The name entry of a marker line: characters 4 to 11, leading blanks
/// removed, padded with blanks to 10 characters.
Text NameEntry(std::string_view marker);

/// The offset entry: the decimal text of `offset`, padded with blanks to 10.
Text OffsetEntry(int64_t offset);

/// A trailer line: `prefix` (10 characters), then `entries` over characters
/// 11 to 1,000 (at most 990 characters, so at most 99 entries), the rest blank.
/// Always exactly 1,000 characters.
Text TrailerLine(std::string_view prefix, std::string_view entries);

/// True when `bytes` is a whole trailer as a build writes it: 2,004 bytes, a
/// names line and an offsets line of 1,000 characters, each ended by CR LF.
bool IsTrailer(std::string_view bytes);

/// The entries of a trailer line as they are kept in memory: characters 11 to
/// 1,000 (as many as the line has), trailing blanks removed, then 10 blanks.
Text EntriesOfTrailerLine(std::string_view line);

/// The number (from 0) of the first 10-character entry of `names` that equals
/// `cell` exactly, or -1 when none does. For a long text it keeps a table
/// made on the first lookup, which serves while the text stays where it is,
/// as long as it is and with its sampled entries; a text changed in any other
/// way (a new index that may come to lie where the old one was) must be
/// announced with ForgetEntryTable first.
int64_t FindEntry(std::string_view names, std::string_view cell);

/// Drops FindEntry's table: the next lookup in a long text makes it again.
/// OpenDocumentation calls it as IndexNames is set anew.
void ForgetEntryTable();

/// The byte offset in entry `k` (from 0) of `offsets`: decimal digits followed
/// only by blanks. False when the entry is missing or is not such a number.
bool OffsetOfEntry(std::string_view offsets, int64_t k, int64_t* offset);

/// Empties every line of DocLines (DocLinesChanged included).
void ClearDocLines();

/// Whether the text in DocLines (lines 0 to 999, the ones ever shown) is
/// written in UTF-8 as a whole (LinesAreUtf8, host/cp437.h). Decided on the
/// first call after a change and kept, so a page change costs no look at
/// the text: whatever fills DocLines other than after ClearDocLines
/// announces it with DocLinesChanged.
bool DocTextIsUtf8();
void DocLinesChanged();
/// The decision DocTextIsUtf8 gives until the next change, made by whoever
/// filled DocLines and looked at each line already (the loader).
void DocLinesDecided(bool utf8);

/// Tells the text storage what the documentation holds: IndexNames,
/// IndexOffsets and `doc_line_bytes`, the characters in DocLines.
void ReportTextStorage(int64_t doc_line_bytes);

#endif  // QX_DOCS_DOC_FORMAT_H
