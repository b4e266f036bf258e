// Redirection targets as host descriptors.
#include "shell/redirection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/dos_channels.h"
#include "host/dos_files.h"
#include "host/dos_names.h"
#include "host/dos_paths.h"
#include "host/dos_search.h"
#include "shell/environment.h"
#include "shell/file_match.h"
#include "shell/messages.h"

bool IsDevice(std::string_view target, std::string_view device) {
  if (!target.empty() && target.back() == ':') target.remove_suffix(1);
  return EqualsCaseBlind(SplitAtName(target).name, device);
}

bool OpenRedirection(const Redirection& redirection, OpenedStream* out, std::string* message) {
  *out = {};
  const std::string& target = redirection.target;
  bool input = redirection.kind == Redirection::Kind::kInput;
  if (IsDevice(target, "CON")) {
    out->console = true;
    return true;
  }
  if (IsDevice(target, "NUL")) {
    out->fd = ::open("/dev/null", (input ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
    if (out->fd < 0) *message = std::string(kAccessDenied);
    return out->fd >= 0;
  }
  ResolvedPath resolved;
  DosError error = ResolveDosPath(target, &resolved);
  if (error != DosError::kNone) {
    *message = std::string(input ? kFileNotFoundText : kPathNotFoundText);
    return false;
  }
  struct stat info {};
  bool exists = resolved.exists && ::stat(resolved.host_path.c_str(), &info) == 0;
  if (input) {
    if (!exists || !S_ISREG(info.st_mode)) {
      *message = std::string(kFileNotFoundText);
      return false;
    }
    out->fd = ::open(resolved.host_path.c_str(), O_RDONLY | O_CLOEXEC);
  } else {
    // A read-only file is "Access denied"; a new file in a read-only folder
    // cannot be made.
    if (CheckChange(resolved.host_path, FileChange::kWriteInPlace) != DosError::kNone) {
      *message = std::string(exists ? kAccessDenied : kFileCreationError);
      return false;
    }
    bool append = redirection.kind == Redirection::Kind::kAppend;
    out->fd = ::open(resolved.host_path.c_str(),
                     O_RDWR | O_CREAT | O_CLOEXEC | (append ? 0 : O_TRUNC), 0666);
    if (out->fd >= 0 && append) {
      int64_t start = 0;
      (void)AppendStart(out->fd, ::lseek(out->fd, 0, SEEK_END), &start);
      ::lseek(out->fd, 0, SEEK_END);
    }
    out->is_file = true;
  }
  if (out->fd < 0) {
    *message = std::string(input ? kFileNotFoundText : kFileCreationError);
    out->is_file = false;
    return false;
  }
  return true;
}

void CloseStream(OpenedStream* stream) {
  if (stream->fd >= 0) ::close(stream->fd);
  *stream = {};
}
