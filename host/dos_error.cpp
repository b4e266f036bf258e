// Names of the DOS run-time errors, and the end of the process on one.
#include "host/dos_error.h"

#include <cerrno>

#include "host/process.h"

const char* DosErrorName(DosError error) {
  switch (error) {
    case DosError::kNone: return "No error";
    case DosError::kFileNotFound: return "File not found";
    case DosError::kPathNotFound: return "Path not found";
    case DosError::kFileAlreadyExists: return "File already exists";
    case DosError::kBadRecordNumber: return "Bad record number";
    case DosError::kInputPastEnd: return "Input past end of file";
    case DosError::kFileAlreadyOpen: return "File already open";
    case DosError::kBadFileNumber: return "Bad file number";
    case DosError::kBadFileName: return "Bad file name";
    case DosError::kPathTooLong: return "Path too long";
    case DosError::kPermissionDenied: return "Permission denied";
    case DosError::kDiskFull: return "Disk full";
    case DosError::kTooManyFiles: return "Too many files";
    case DosError::kDeviceIoError: return "Device I/O error";
  }
  return "Device I/O error";
}

DosError DosErrorFromErrno(int host_errno) {
  switch (host_errno) {
    case 0: return DosError::kNone;
    case ENOENT: return DosError::kFileNotFound;
    case ENOTDIR: return DosError::kPathNotFound;
    case EEXIST: return DosError::kFileAlreadyExists;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return DosError::kPermissionDenied;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return DosError::kDiskFull;
    case EMFILE:
    case ENFILE: return DosError::kTooManyFiles;
    case ENAMETOOLONG: return DosError::kPathTooLong;
    default: return DosError::kDeviceIoError;
  }
}

std::string DosErrorMessage(DosError error, std::string_view file) {
  std::string message = DosErrorName(error);
  if (!file.empty()) message += ": " + std::string(file);
  if (error == DosError::kPathTooLong)
    message += " (DOS paths hold at most 63 characters after the drive; map a drive letter "
               "closer to the folder, for instance QX_DRIVE_D=/path/to/folder)";
  return message;
}

void ExitWithError(DosError error, std::string_view file) {
  EndProcess(1, DosErrorMessage(error, file));
}
