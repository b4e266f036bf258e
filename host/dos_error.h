// DOS run-time errors: the names a failing file or process service raises,
// and the one way out for a failure that nothing catches.
#ifndef QX_HOST_DOS_ERROR_H
#define QX_HOST_DOS_ERROR_H

#include <string>
#include <string_view>

/// What a DOS service reports. kNone is success; the others carry the name
/// the user sees (DosErrorName).
enum class DosError {
  kNone = 0,
  kFileNotFound,       // "File not found": a missing file, or a delete with no match
  kPathNotFound,       // "Path not found": a missing folder or drive
  kFileAlreadyExists,  // "File already exists": rename onto an existing name
  kBadRecordNumber,    // "Bad record number": a position or record number of 0 or less
  kInputPastEnd,       // "Input past end of file": a read at the end
  kFileAlreadyOpen,    // "File already open": opening a channel that is open
  kBadFileNumber,      // "Bad file number": a channel that is not open
  kBadFileName,        // "Bad file name": a name DOS cannot hold
  kPathTooLong,        // "Path too long": over 63 characters after the drive
  kPermissionDenied,   // "Permission denied": read-only file or folder
  kDiskFull,           // "Disk full": no space, or the file-size limit reached
  kTooManyFiles,       // "Too many files": no free file handle
  kDeviceIoError,      // "Device I/O error": any other host failure
};

/// The error's name as the user sees it ("File not found").
const char* DosErrorName(DosError error);

/// The DosError for a host errno value.
DosError DosErrorFromErrno(int host_errno);

/// The message for an error about a file: "File not found: C:\TOOLS\X.QXD".
/// A too-long path also says how to map a drive letter closer to the folder.
std::string DosErrorMessage(DosError error, std::string_view file);

/// Ends the process for a failure that nothing catches (EndProcess with
/// status 1): the terminal restored, then the program name, the error's name
/// and the file it concerns on standard error.
[[noreturn]] void ExitWithError(DosError error, std::string_view file);

/// Ends the process with ExitWithError unless `error` is kNone.
inline void CheckOrExit(DosError error, std::string_view file) {
  if (error != DosError::kNone) ExitWithError(error, file);
}

#endif  // QX_HOST_DOS_ERROR_H
