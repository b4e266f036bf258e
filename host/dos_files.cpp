// Delete, rename and exists, by DOS name.
#include "host/dos_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "host/dos_names.h"
#include "host/dos_paths.h"
#include "host/dos_search.h"

namespace {

DosError LastError() { return DosErrorFromErrno(errno); }

}  // namespace

// A folder whose owner-write bit is clear is read-only too: no name is made,
// removed or renamed in it. As for files, the bits decide, not the caller's
// rights, so this holds for root as well.
bool IsReadOnlyFolder(const std::string& host_folder) {
  struct stat st;
  return ::stat(host_folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && IsReadOnly(st);
}

DosError CheckChange(const std::string& host_path, FileChange change) {
  struct stat st;
  bool exists = ::stat(host_path.c_str(), &st) == 0;
  if (exists && (!S_ISREG(st.st_mode) || IsReadOnly(st))) return DosError::kPermissionDenied;
  if ((!exists || change == FileChange::kReplace) && IsReadOnlyFolder(HostFolderOf(host_path)))
    return DosError::kPermissionDenied;
  return DosError::kNone;
}

DosError DeleteFiles(std::string_view dos_pattern) {
  SplitDosPath pattern = SplitLastComponent(dos_pattern);
  ResolvedPath folder;
  DosError error = ResolveDosPath(pattern.folder, &folder);
  if (error == DosError::kBadFileName) return DosError::kPathNotFound;
  if (error != DosError::kNone) return error;
  struct stat st;
  if (!folder.exists || ::stat(folder.host_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return DosError::kPathNotFound;
  if (pattern.name.empty()) return DosError::kFileNotFound;

  std::vector<std::string> victims;
  bool read_only = false;
  if (HasWildcards(pattern.name)) {
    std::vector<DosDirEntry> entries;
    error = ListDosDirectory(folder.dos_path, &entries);
    if (error != DosError::kNone) return error;
    std::string prefix = folder.host_path.back() == '/' ? folder.host_path : folder.host_path + "/";
    for (const DosDirEntry& entry : entries) {
      // As DOS does, a wildcard delete leaves folders and hidden files alone.
      if ((entry.attr & (kAttrDirectory | kAttrHidden | kAttrSystem)) != 0) continue;
      if (!MatchesDosPattern(pattern.name, entry.dos_name)) continue;
      if ((entry.attr & kAttrReadOnly) != 0) read_only = true;
      victims.push_back(prefix + entry.host_name);
    }
  } else {
    ResolvedPath file;
    error = ResolveDosPath(dos_pattern, &file);
    if (error != DosError::kNone) return error;
    if (!file.exists || ::stat(file.host_path.c_str(), &st) != 0) return DosError::kFileNotFound;
    if (!S_ISREG(st.st_mode)) return DosError::kPermissionDenied;
    read_only = IsReadOnly(st);
    victims.push_back(file.host_path);
  }
  if (victims.empty()) return DosError::kFileNotFound;
  // Nothing is deleted when one of the files, or the folder, is read-only.
  if (read_only || IsReadOnlyFolder(folder.host_path)) return DosError::kPermissionDenied;
  for (const std::string& victim : victims)
    if (::unlink(victim.c_str()) != 0 && errno != ENOENT) return LastError();
  return DosError::kNone;
}

DosError RenameFile(std::string_view from, std::string_view to) {
  ResolvedPath source, target;
  DosError error = ResolveDosPath(from, &source);
  if (error != DosError::kNone) return error;
  if (!source.exists) return DosError::kFileNotFound;
  error = ResolveDosPath(to, &target);
  if (error != DosError::kNone) return error;
  struct stat st;
  if (target.exists) {
    bool read_only = ::stat(target.host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                     IsReadOnly(st);
    return read_only ? DosError::kPermissionDenied : DosError::kFileAlreadyExists;
  }
  if (IsReadOnlyFolder(HostFolderOf(source.host_path)) ||
      IsReadOnlyFolder(HostFolderOf(target.host_path)))
    return DosError::kPermissionDenied;
  const char* old_name = source.host_path.c_str();
  const char* new_name = target.host_path.c_str();
  if (::renameat2(AT_FDCWD, old_name, AT_FDCWD, new_name, RENAME_NOREPLACE) == 0)
    return DosError::kNone;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return LastError();
  // A file system without the no-replace rename: a link cannot replace
  // either. One that cannot link gets a plain rename after the check above.
  if (::lstat(old_name, &st) == 0 && !S_ISDIR(st.st_mode)) {
    if (::link(old_name, new_name) == 0) {
      if (::unlink(old_name) == 0) return DosError::kNone;
      DosError unlink_error = LastError();
      ::unlink(new_name);
      return unlink_error;
    }
    if (errno == EEXIST) return DosError::kFileAlreadyExists;
  }
  if (::lstat(new_name, &st) == 0) return DosError::kFileAlreadyExists;
  if (::rename(old_name, new_name) != 0) return LastError();
  return DosError::kNone;
}

bool FileExists(std::string_view dos_path) {
  ResolvedPath path;
  if (ResolveDosPath(dos_path, &path) != DosError::kNone || !path.exists) return false;
  struct stat st;
  return ::stat(path.host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
