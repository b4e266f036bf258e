// The directory-search family: the program's own routines over the DOS
// find-first / find-next services and the current drive and directory.
//
// Texts are passed by reference and written in place, never lengthened;
// an integer result goes into a variable the caller passes. The family keeps
// one private 43-byte search record in the DOS find data layout (21 bytes of
// search state, the found entry's attribute, time, date and size, and from
// byte 30 its NUL-ended 8.3 name). It is the transfer area only while a
// search service runs, so the caller's transfer area and whatever it holds
// are left alone. There is one record for the process: one search at a time.
// The record holds zeros until the first search writes into it.
//
// The family lives in namespace dir_search: its ChangeDirectory takes a
// NUL-ended text and a result variable, and stands beside the host's own
// ChangeDirectory(std::string_view), which it calls.
#ifndef QX_CATALOGUE_DIR_SEARCH_H
#define QX_CATALOGUE_DIR_SEARCH_H

#include <cstdint>
#include <string_view>

#include "core/menu_state.h"

namespace dir_search {

/// Starts a search for `pattern` (a DOS path whose last component may hold
/// wildcards, ended by a NUL the caller appends) with attribute mask
/// `attr_mask` (0: ordinary files only). The first matching entry goes into
/// the search record. `result`: 0 found; -1 the pattern is empty (nothing
/// before its NUL) and nothing was searched; otherwise the DOS error code:
/// 2 file not found, 3 path not found, 18 no more files.
void StartFileSearch(const Text& pattern, int16_t attr_mask, int16_t& result);

/// Tells which found names a search may return.
using FoundNameFilter = bool (*)(std::string_view name);

/// StartFileSearch for a caller that examines only some of the names: the
/// search, and its continuations, return only the entries whose name `accept`
/// takes, in the same order, so the entries the caller would pass over cost
/// it nothing in a large folder.
void StartFileSearchFor(const Text& pattern, int16_t attr_mask, FoundNameFilter accept,
                        int16_t& result);

/// The next entry of the search under way goes into the search record.
/// `result`: 0 found; otherwise the DOS error code (18 no more files).
void ContinueFileSearch(int16_t& result);

/// Copies the found entry's name, up to its NUL, over the first characters
/// of `buffer`; the rest of the buffer keeps its characters. `length`: the
/// number of characters copied, or -1 when `buffer` is shorter than 12
/// characters, which is then left alone.
void ReadFoundName(Text& buffer, int16_t& length);

/// Replaces the first character of `drive` by the current drive's letter
/// (A for drive 0). An empty text is left alone.
void ReadCurrentDrive(Text& drive);

/// Writes the current directory of the current drive over the start of
/// `buffer` as DOS gives it: the path without drive and leading "\", ended
/// by a NUL; just the NUL for the root ("TOOLS\SUB" and NUL). `length`: the
/// characters before the first NUL within the first 64 (63 when there is
/// none). A buffer shorter than 64 characters, which cannot hold every
/// path, is left alone and `length` is -1.
void ReadCurrentDir(Text& buffer, int16_t& length);

/// Changes the current directory of the drive that `path` names, or of the
/// current drive; `path` ends with a NUL the caller appends, and a relative
/// path starts from the drive's current directory. `result`: 0 changed;
/// 1 DOS refused (an empty path, a path that does not exist), and the
/// drive's current directory stays as it was.
void ChangeDirectory(const Text& path, int16_t& result);

/// Makes drive number (code of the first character AND 31) - 1 current, so
/// "A" and "a" both give drive 0. A drive that does not exist is ignored, as
/// DOS ignores it: the current drive stays. An empty text does nothing.
void SelectDrive(const Text& drive);

/// Readers of the found entry in the search record; nothing in the menu
/// needs them. The time and date are DOS packed values, kept bit for bit.
void ReadFoundAttribute(int16_t& attribute);
void ReadFoundSize(int32_t& size);
void ReadFoundTime(int16_t& time);
void ReadFoundDate(int16_t& date);

}  // namespace dir_search

#endif  // QX_CATALOGUE_DIR_SEARCH_H
