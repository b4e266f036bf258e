// The file commands CD, TYPE, DEL, REN, MD and RD, on DOS paths through the
// drive layer (COPY and DIR have files of their own), and what all the file
// commands share.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "host/dos_channels.h"
#include "host/dos_names.h"
#include "host/dos_paths.h"
#include "host/dos_search.h"
#include "host/dos_files.h"
#include "shell/builtins.h"
#include "shell/file_commands.h"
#include "shell/file_match.h"
#include "shell/messages.h"
#include "shell/redirection.h"

// Runs the commands that show or change files and folders: a DOS path is resolved or matched to
// entries, and the work is then done by a host call or the drive layer. DEL goes from a pattern to
// a list of entries and back to host paths by HostPathIn; TYPE sends a file through StreamHostFile
// in chunks. Failures come out as messages, and ERRORLEVEL is not set here. DEL and REN index
// their parameters without counting them, so the caller must have done that.
std::string NotFoundMessage(std::string_view path) {
  return std::string(kFileNotFoundText) + " - " + std::string(path);
}

// The slash is added only where the folder's host path lacks one. An empty result means that the
// folder did not resolve; unlink fails on it, so DEL then reports an error.
std::string HostPathIn(std::string_view folder, const DosDirEntry& entry) {
  ResolvedPath resolved;
  if (ResolveDosPath(FolderToList(folder), &resolved) != DosError::kNone) return {};
  std::string host = resolved.host_path;
  if (host.empty() || host.back() != '/') host += '/';
  return host + entry.host_name;
}

bool StreamHostFile(const std::string& path, bool text,
                    const std::function<bool(std::string_view)>& put) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[65536];
  bool read = true;
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      read = got == 0;
      break;
    }
    std::string_view chunk(buffer, static_cast<size_t>(got));
    size_t end = text ? chunk.find(kCtrlZ) : std::string_view::npos;
    // put gets the part before the Ctrl-Z, even an empty one, before the loop ends. A stop asked
    // for by put still returns true, so a caller that must know of it keeps a flag of its own.
    if (!put(chunk.substr(0, end)) || end != std::string_view::npos) break;
  }
  ::close(fd);
  return read;
}

void RunChdir(BatchSession& session, const CommandWord& command) {
  std::string_view path = TrimBlanks(command.tail);
  if (path.empty() || (path.size() == 2 && path[1] == ':')) {
    // "D:" gives 'D' - 'A' = 3; a character that is no letter falls outside 0 to 25 and is refused
    // below.
    int drive = path.empty() ? CurrentDrive() : (UpperDos(path)[0] - 'A');
    if (drive < 0 || drive >= 26 || DriveFolder(drive).empty()) {
      session.Message(kInvalidDrive);
      return;
    }
    session.OutLine(CurrentDosPath(drive));
    return;
  }
  if (ChangeDirectory(path) != DosError::kNone) session.Message(kInvalidDirectory);
}

void RunType(BatchSession& session, const Parameters& params) {
  for (const std::string& path : params.words) {
    if (IsDevice(path, "NUL")) continue;  // nothing to show
    ResolvedPath resolved;
    struct stat info {};
    auto out = [&](std::string_view chunk) {
      session.Out(chunk);
      return true;
    };
    // The order matters: stat needs the resolved path, and only a regular file is opened. If
    // reading fails midway, the chunks already shown stand before the message.
    if (HasWildcards(path) || ResolveDosPath(path, &resolved) != DosError::kNone ||
        !resolved.exists || ::stat(resolved.host_path.c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode) || !StreamHostFile(resolved.host_path, true, out))
      session.Message(NotFoundMessage(path));
  }
}

void RunDel(BatchSession& session, const Parameters& params) {
  std::string pattern = params.words[0];
  // DEL SUB becomes SUB\*.* and so meets the question below; a root already ends in its backslash.
  if (IsFolder(pattern)) pattern = (pattern.back() == '\\' ? pattern : pattern + "\\") + "*.*";
  NameAndFolder split = SplitAtName(pattern);
  std::string name = UpperDos(split.name);
  if (name == "*.*" || name == "*") {
    if (!AskYesNo(
            kDeleteAllPrompt, false, [&] { return session.ReadKey(); },
            [&](std::string_view text) { session.Out(text); },
            [&](std::string_view text) { session.OutLine(text); }))
      return;
  }
  std::vector<DosDirEntry> found;
  DosError listed = FindMatching(pattern, false, &found);
  if (listed != DosError::kNone) {
    session.Message(kPathNotFoundText);
    return;
  }
  if (found.empty()) {
    session.Message(kFileNotFoundText);
    return;
  }
  // A read-only folder keeps every file.
  ResolvedPath folder;
  if (ResolveDosPath(FolderToList(split.folder), &folder) != DosError::kNone ||
      IsReadOnlyFolder(folder.host_path)) {
    session.Message(kAccessDenied);
    return;
  }
  for (const DosDirEntry& entry : found) {
    // The host's unlink goes by the folder's permissions, not the file's, so a read-only file has
    // to be refused here. The other matches are still deleted.
    if ((entry.attr & kAttrReadOnly) != 0) {
      session.Message(kAccessDenied);
      continue;
    }
    if (::unlink(HostPathIn(split.folder, entry).c_str()) != 0) session.Message(kAccessDenied);
  }
}

void RunRename(BatchSession& session, const Parameters& params) {
  const std::string& from = params.words[0];
  const std::string& to = params.words[1];
  if (to.find_first_of("\\:") != std::string::npos) {
    session.Message(kInvalidParameter);
    return;
  }
  // The matches are all gathered before the first rename, so a file under its new name is not
  // matched again.
  std::vector<DosDirEntry> found;
  if (FindMatching(from, true, &found) != DosError::kNone || found.empty()) {
    session.Message(kDuplicateFileName);
    return;
  }
  std::string folder(SplitAtName(from).folder);
  bool failed = false;
  for (const DosDirEntry& entry : found) {
    std::string new_name = RenameByPattern(entry.dos_name, UpperDos(CutToEightThree(to)));
    if (new_name.empty() || !FitsEightThree(new_name) || HasWildcards(new_name) ||
        RenameFile(folder + entry.dos_name, folder + new_name) != DosError::kNone)
      failed = true;
  }
  // One message stands for however many renames failed; those that worked stay.
  if (failed) session.Message(kDuplicateFileName);
}

void RunMkdir(BatchSession& session, const Parameters& params) {
  for (const std::string& path : params.words) {
    ResolvedPath resolved;
    if (ResolveDosPath(path, &resolved) != DosError::kNone || resolved.exists ||
        CheckChange(resolved.host_path, FileChange::kReplace) != DosError::kNone ||
        ::mkdir(resolved.host_path.c_str(), 0777) != 0)
      session.Message(kCannotMakeDirectory);
  }
}

void RunRmdir(BatchSession& session, const Parameters& params) {
  for (const std::string& path : params.words) {
    ResolvedPath resolved;
    bool current = false;
    if (ResolveDosPath(path, &resolved) == DosError::kNone) {
      std::string here = CurrentDosPath(resolved.drive);
      // Three characters or fewer is a root such as C:\, refused just like the current directory.
      current = EqualsCaseBlind(here, resolved.dos_path) || resolved.dos_path.size() <= 3;
    }
    // Removing a folder changes its parent, so it is the parent that must not be read-only. rmdir
    // itself refuses a folder that is not empty.
    if (current || !resolved.exists || !IsFolder(path) ||
        IsReadOnlyFolder(HostFolderOf(resolved.host_path)) ||
        ::rmdir(resolved.host_path.c_str()) != 0)
      session.Message(kCannotRemoveDirectory);
  }
}

