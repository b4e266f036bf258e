// DOS directory search: a folder's entries as DOS sees them, and the
// find-first / find-next services with the transfer area they write.
#ifndef QX_HOST_DOS_SEARCH_H
#define QX_HOST_DOS_SEARCH_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos_error.h"

/// DOS file attributes.
inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;

/// One entry of a host folder as DOS sees it.
struct DosDirEntry {
  std::string dos_name;   // upper-case 8.3 name or alias ("VERYLO~1.EXE")
  std::string host_name;  // the host's own name
  uint8_t attr = 0;       // kAttr* bits
  uint32_t size = 0;
  uint16_t time = 0;  // DOS packed time: hours << 11 | minutes << 5 | seconds / 2
  uint16_t date = 0;  // DOS packed date: (year - 1980) << 9 | month << 5 | day
};

/// The entries of the folder `dos_dir` (a DOS path of a folder), ascending by
/// DOS name: regular files and links to them, and folders (kAttrDirectory);
/// host names starting with "." get kAttrHidden; sockets, pipes and devices
/// are left out. A file whose owner-write bit is clear is kAttrReadOnly.
[[nodiscard]] DosError ListDosDirectory(std::string_view dos_dir, std::vector<DosDirEntry>* out);
/// The same entries by name only, for a caller that shows no more (DIR /B,
/// FOR): each has its names and the kAttrDirectory and kAttrHidden bits,
/// nothing else. An entry the folder listing gives as a file or a folder is
/// not looked up; only links and entries of unknown type are, to leave out
/// what ListDosDirectory leaves out.
[[nodiscard]] DosError ListDosNames(std::string_view dos_dir, std::vector<DosDirEntry>* out);

/// The find data block, laid out as DOS fills it: 21 bytes of search state,
/// then the entry: its attribute, packed time and date (16 bits each), size
/// (32 bits), all little-endian, and its NUL-ended name.
inline constexpr int kFindDataSize = 43;
inline constexpr int kFindAttributeAt = 21;
inline constexpr int kFindTimeAt = 22;
inline constexpr int kFindDateAt = 24;
inline constexpr int kFindSizeAt = 26;
inline constexpr int kFindNameAt = 30;
/// The longest name: 8 + "." + 3.
inline constexpr int kFindNameMax = 12;

/// Makes `area` the current transfer area (kFindDataSize bytes at least);
/// returns the one it replaces.
uint8_t* SetTransferArea(uint8_t* area);
/// Public for its tests, which call it on its own.
uint8_t* TransferArea();

/// Find first: the first entry matching `dos_pattern` whose attributes are
/// allowed by `attr_mask` (0: ordinary files only; kAttrDirectory, kAttrHidden
/// and kAttrSystem add those), written into the current transfer area. The
/// search takes the folder's names as they are when it starts, in DOS order;
/// each entry's attributes, size and time are read when it is returned, and
/// an entry gone by then (or no longer allowed) is passed over.
/// Returns a DOS error code: 0 found, 2 file not found, 3 path not found,
/// 18 no more files.
int FindFirst(std::string_view dos_pattern, uint8_t attr_mask);
/// Tells which DOS names a search may return.
using DosNameFilter = bool (*)(std::string_view dos_name);
/// Find first for a caller that takes only some names: as FindFirst, but the
/// search returns only the entries whose DOS name `accept` takes (all when it
/// is null), so entries the caller would pass over cost it nothing.
int FindFirst(std::string_view dos_pattern, uint8_t attr_mask, DosNameFilter accept);
/// Find next, from the search state in the current transfer area: 0 or 18.
int FindNext();

/// Ends the search under way: a later FindNext on its find data gives 18
/// (InitDrives calls it, since the drives it searched are gone).
void EndDirectorySearch();

#endif  // QX_HOST_DOS_SEARCH_H
