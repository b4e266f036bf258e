// Looks at host files by their host path (host/dos_files.h has the DOS
// name's services): a range of bytes, the size, two files' leading bytes
// compared, the real path, and the read loop under them.
#ifndef QX_HOST_HOST_FILES_H
#define QX_HOST_HOST_FILES_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/dos_error.h"

/// Reads up to `size` bytes at byte `offset` of the open file `fd` into
/// `into`, again after an interrupted or short read until `size` or the
/// end: how many were read, -1 on failure (errno says why).
ssize_t ReadHostAt(int fd, char* into, size_t size, off_t offset);

/// Reads `size` bytes from byte `offset` of a host file into `*bytes`;
/// fewer where the file ends sooner.
[[nodiscard]] DosError ReadHostBytes(const std::string& host_path, int64_t offset, size_t size,
                                     std::string* bytes);

/// True when the file at `host_path` begins with exactly the `length` bytes
/// the file at `other` begins with; false when either is shorter or cannot
/// be read.
bool SameLeadingBytes(const std::string& host_path, const std::string& other, int64_t length);

/// The size of a host file; false when it cannot be looked at.
bool HostFileSize(const std::string& host_path, int64_t* size);

/// The host path with every link resolved (a link is written where it
/// leads, and stays a link).
[[nodiscard]] DosError RealHostPath(const std::string& host_path, std::string* real);

#endif  // QX_HOST_HOST_FILES_H
