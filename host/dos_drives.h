// DOS drives and paths on the host's file system.
//
// A drive letter is a host folder: QX_DRIVE_A to QX_DRIVE_Z name them, and
// with none set drive C: is the host root "/". The starting current drive and
// directory come from the host working directory. Every name the DOS side
// sees is an upper-case 8.3 name: a host name that fits 8.3 is upper-cased,
// any other gets a unique alias of the usual form (VERYLO~1.EXE). Every
// service accepts a host name, in any case, or its alias.
#ifndef QX_HOST_DOS_DRIVES_H
#define QX_HOST_DOS_DRIVES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos_error.h"

/// The longest DOS path after the drive ("\" and up to 63 characters in all
/// but the drive: 63).
inline constexpr size_t kMaxDosPath = 63;

/// DOS file attributes.
inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;

/// Sets up the drive map from QX_DRIVE_* (or C: = "/") and the current drive
/// and directories from the host working directory. Safe to call again (tests
/// do, after changing the environment or working directory).
/// Fails with kPathTooLong when the working directory's DOS path is longer
/// than kMaxDosPath.
[[nodiscard]] DosError InitDrives();

/// The host folder of a drive (0 = A), "" when the letter is not mapped.
std::string DriveFolder(int drive);
/// The current drive, 0 = A.
int CurrentDrive();
/// Makes `drive` (0 = A) current; a drive that is not mapped is ignored, as
/// DOS ignores it.
void SelectDriveNumber(int drive);
/// The current directory of `drive` (0 = A): the DOS path without drive and
/// without leading "\", "" for the root ("TOOLS\SUB").
std::string CurrentDirectory(int drive);
/// Changes the current directory of the drive that `dos_path` names, or of
/// the current drive. kPathNotFound when it does not exist or is not a folder.
[[nodiscard]] DosError ChangeDirectory(std::string_view dos_path);

/// A DOS path made absolute and canonical: the drive, then "\" and the
/// components in their DOS names ("C:\TOOLS\VERYLO~1.EXE"); "." and ".."
/// resolved. The last component need not exist (for files about to be made).
struct ResolvedPath {
  int drive = 0;
  std::string dos_path;   // "C:\TOOLS\README.TXT"
  std::string host_path;  // "/home/me/tools/readme.txt"
  bool exists = false;    // the last component exists
};

/// Resolves a DOS path (with or without drive, absolute or relative to the
/// drive's current directory). Errors: kPathNotFound for a missing folder on
/// the way or a drive that is not mapped, kPathTooLong, kBadFileName for a
/// name DOS cannot hold (wildcards, an empty component).
[[nodiscard]] DosError ResolveDosPath(std::string_view dos_path, ResolvedPath* out);

/// The DOS path of a host path ("/home/me/tools" gives "C:\HOME\ME\TOOLS"
/// with C: = "/"): the deepest drive whose folder holds it, each component
/// by its DOS name. kPathNotFound when no drive holds it or it does not exist.
[[nodiscard]] DosError HostToDosPath(std::string_view host_path, std::string* dos_path);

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

/// The DOS names of a folder's host names, in the order given: the 8.3 name
/// upper-cased when it fits and is not taken, else a unique alias
/// (first six usable characters, "~N", the first three of the extension).
/// Host names are taken in byte order, so the result is stable.
std::vector<std::string> MakeDosNames(const std::vector<std::string>& host_names);

/// True when `name` is a valid upper- or lower-case 8.3 name.
bool FitsEightThree(std::string_view name);

/// DOS wildcard match of an 8.3 name against a pattern's last component
/// ("*.*", "*.BAK", "QX?.BAT"), case-blind.
bool MatchesDosPattern(std::string_view pattern, std::string_view dos_name);

// The DOS find-first / find-next services and the transfer area they write.

/// The find data block, laid out as DOS fills it: 21 bytes of search state,
/// the attribute (byte 21), time (22), date (24), size (26) and the
/// NUL-ended name from byte 30.
inline constexpr int kFindDataSize = 43;

/// Makes `area` the current transfer area (kFindDataSize bytes at least);
/// returns the one it replaces.
uint8_t* SetTransferArea(uint8_t* area);
uint8_t* TransferArea();

/// Find first: the first entry matching `dos_pattern` whose attributes are
/// allowed by `attr_mask` (0: ordinary files only; kAttrDirectory, kAttrHidden
/// and kAttrSystem add those), written into the current transfer area.
/// Returns a DOS error code: 0 found, 2 file not found, 3 path not found,
/// 18 no more files.
int FindFirst(std::string_view dos_pattern, uint8_t attr_mask);
/// Find next, from the search state in the current transfer area: 0 or 18.
int FindNext();

#endif  // QX_HOST_DOS_DRIVES_H
