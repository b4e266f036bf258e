// DOS drives and paths on the host's file system.
//
// A drive letter is a host folder: QX_DRIVE_A to QX_DRIVE_Z name them, and
// with none set drive C: is the host root "/". The starting current drive and
// directory come from the host working directory. A DOS path is resolved one
// component at a time against the names of the host folder it stands in
// (host/dos_names.h gives each its DOS name); every service accepts a host
// name, in any case, or its DOS name.
#ifndef QX_HOST_DOS_PATHS_H
#define QX_HOST_DOS_PATHS_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos_error.h"
#include "host/dos_names.h"

/// The longest DOS path after the drive ("\" and up to 63 characters in all
/// but the drive: 63).
inline constexpr size_t kMaxDosPath = 63;

/// Sets up the drive map from QX_DRIVE_* (or C: = "/") and the current drive
/// and directories from the host working directory. Safe to call again (tests
/// do, after changing the environment or working directory).
/// Fails with kPathTooLong when the working directory's DOS path is longer
/// than kMaxDosPath.
[[nodiscard]] DosError InitDrives();

/// The host folder of a drive (0 = A), "" when the letter is not mapped.
/// Public for its tests, which call it on its own.
std::string DriveFolder(int drive);
/// The current drive, 0 = A.
int CurrentDrive();
/// Makes `drive` (0 = A) current; a drive that is not mapped is ignored, as
/// DOS ignores it.
void SelectDriveNumber(int drive);
/// The current directory of `drive` (0 = A): the DOS path without drive and
/// without leading "\", "" for the root ("TOOLS\SUB").
std::string CurrentDirectory(int drive);
/// The current directory of `drive` (0 = A) as a whole DOS path: "C:\\TOOLS",
/// "C:\\" for the root.
std::string CurrentDosPath(int drive);
/// A DOS path of a drive (0 = A) and its components: "C:\\TOOLS\\SUB".
std::string JoinDos(int drive, const std::vector<std::string>& parts);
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

/// A DOS path split after its last separator ("\\" or "/") or its drive
/// colon: the folder part as written, with that separator ("SUB\\", "C:",
/// "\\", "" for none), and the last name ("*.TXT").
struct NameAndFolder {
  std::string_view folder;
  std::string_view name;
};
NameAndFolder SplitAtName(std::string_view path);

/// The folder to list for a folder part of SplitAtName: "" is ".", "C:" is
/// "C:.", "SUB\\" is "SUB", "\\" and "C:\\" stay.
std::string FolderToList(std::string_view folder);

/// A DOS path split at its last separator: the folder's DOS path
/// (FolderToList) and the last component ("C:*.BAK" is "C:." and "*.BAK";
/// "C:\\X" is "C:\\" and "X").
struct SplitDosPath {
  std::string folder;
  std::string name;
};
SplitDosPath SplitLastComponent(std::string_view dos_path);

/// The host folder that holds a host path ("/" for one at the root).
std::string HostFolderOf(const std::string& host_path);

/// The names of a host folder (host/dos_names.h), from a cache checked
/// against the folder's identity and modification time; nullptr when it
/// cannot be read as a folder. Valid until the next call.
const FolderNames* NamesOfFolder(const std::string& host_folder);
/// The same, kept for as long as the caller holds it (a directory search
/// holds the names it found).
std::shared_ptr<const FolderNames> SharedNamesOfFolder(const std::string& host_folder);

#endif  // QX_HOST_DOS_PATHS_H
