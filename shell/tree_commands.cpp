// XCOPY, MOVE, DELTREE and ATTRIB: DOS's external commands for files and
// whole trees of them, built in so that a batch file written for DOS gets
// them and not a host program of the same name. They work on DOS paths
// through the drive layer.
#include "shell/tree_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/dos_files.h"
#include "host/dos_names.h"
#include "host/dos_paths.h"
#include "host/dos_search.h"
#include "host/key_codes.h"
#include "shell/builtins.h"
#include "shell/file_commands.h"
#include "shell/file_match.h"
#include "shell/messages.h"

namespace {

// XCOPY's exit statuses.
constexpr int kXcopyDone = 0, kXcopyNoFiles = 1, kXcopyCannotStart = 4, kXcopyWriteFailed = 5;

bool EndsWithSeparator(std::string_view path) {
  return !path.empty() && (path.back() == '\\' || path.back() == ':');
}

// A folder's DOS path with the "\" that a name is put after.
std::string WithBackslash(std::string path) {
  if (!EndsWithSeparator(path)) path += '\\';
  return path;
}

std::string HostChild(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  return path + std::string(name);
}

bool SameHostFile(const std::string& a, const std::string& b) {
  struct stat one {
  }, two{};
  return ::stat(a.c_str(), &one) == 0 && ::stat(b.c_str(), &two) == 0 && one.st_dev == two.st_dev &&
         one.st_ino == two.st_ino;
}

// The host path with every link on the way resolved, so that paths reached
// through a link compare with the drives' own (canonical) folders; the path
// itself when it is not there.
std::string CanonicalHost(const std::string& host) {
  std::error_code error;
  std::filesystem::path real = std::filesystem::canonical(host, error);
  return error ? host : real.string();
}

// True when host path `inner` is `outer` or lies below it.
bool IsWithin(const std::string& inner, const std::string& outer) {
  if (outer == "/") return true;
  return inner == outer ||
         (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
          inner[outer.size()] == '/');
}

// Shows `prompt`, then reads the command's input until one of `keys`
// (upper case; typed in either case) and shows it; 0 at the end of the
// input or on Ctrl-C, where nobody answers.
char AskFor(BatchSession& session, std::string_view prompt, std::string_view keys) {
  session.Out(prompt);
  for (;;) {
    int key = session.ReadKey();
    if (key == kKeyEndOfInput || key == kKeyCtrlC) {
      session.OutLine("");
      return 0;
    }
    char upper = UpperDos(static_cast<char>(key));
    if (key > 0 && keys.find(upper) != std::string_view::npos) {
      session.OutLine(std::string(1, upper));
      return upper;
    }
  }
}

// Whether a file that is there is replaced only after asking: /Y never
// asks, /-Y always; else COPYCMD's /Y or /-Y; else DOS's rule: asked at the
// prompt, not in a batch file.
bool AsksBeforeReplacing(BatchSession& session, const ToolArguments& args) {
  if (args.Has("/Y")) return false;
  if (args.Has("/-Y")) return true;
  if (const std::string* copycmd = session.environment().Find("COPYCMD")) {
    std::string set = UpperDos(*copycmd);
    if (set.find("/-Y") != std::string::npos) return true;
    if (set.find("/Y") != std::string::npos) return false;
  }
  return !session.InBatch();
}

// Makes the folder `dos_path` and any folder missing on the way to it (the
// names made are cut to 8.3 as DOS cuts them); `host` gets its host path.
DosError MakeDosFolder(const std::string& dos_path, std::string* host) {
  ResolvedPath resolved;
  DosError error = ResolveDosPath(dos_path, &resolved);
  if (error == DosError::kPathNotFound) {
    SplitDosPath parts = SplitLastComponent(dos_path);
    if (parts.name.empty() || parts.folder == dos_path) return error;
    std::string parent;
    error = MakeDosFolder(parts.folder, &parent);
    if (error == DosError::kNone) error = ResolveDosPath(dos_path, &resolved);
  }
  if (error != DosError::kNone) return error;
  struct stat info {};
  if (resolved.exists) {
    if (::stat(resolved.host_path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
      return DosError::kFileAlreadyExists;
  } else if (IsReadOnlyFolder(HostFolderOf(resolved.host_path))) {
    return DosError::kPermissionDenied;
  } else if (::mkdir(resolved.host_path.c_str(), 0777) != 0) {
    return DosErrorFromErrno(errno);
  }
  *host = resolved.host_path;
  return DosError::kNone;
}

// Makes the host folder `host` and those missing above it, none in a
// read-only folder.
DosError MakeHostFolder(const std::string& host) {
  struct stat info {};
  if (::stat(host.c_str(), &info) == 0)
    return S_ISDIR(info.st_mode) ? DosError::kNone : DosError::kFileAlreadyExists;
  std::string parent = HostFolderOf(host);
  if (parent != host) {
    DosError error = MakeHostFolder(parent);
    if (error != DosError::kNone) return error;
  }
  if (IsReadOnlyFolder(parent)) return DosError::kPermissionDenied;
  return ::mkdir(host.c_str(), 0777) == 0 ? DosError::kNone : DosErrorFromErrno(errno);
}

// Where a file or folder named `entry` goes in the folder `to_host`: the
// entry there with the same DOS name when there is one, else its own host
// name (a host name longer than 8.3 stays whole in the copy).
std::string TargetIn(const std::string& to_dos, const std::string& to_host,
                     const DosDirEntry& entry) {
  ResolvedPath there;
  if (ResolveDosPath(WithBackslash(to_dos) + entry.dos_name, &there) == DosError::kNone &&
      there.exists)
    return there.host_path;
  return HostChild(to_host, entry.host_name);
}

// The host path of the folder `dos_path`, or of the nearest folder above
// it that exists: what it will be inside once made.
std::string NearestHostFolder(const std::string& dos_path) {
  ResolvedPath resolved;
  if (ResolveDosPath(dos_path, &resolved) == DosError::kNone && resolved.exists)
    return resolved.host_path;
  SplitDosPath parts = SplitLastComponent(dos_path);
  if (parts.name.empty() || parts.folder == dos_path) return "";
  return NearestHostFolder(parts.folder);
}

bool Verified(const std::string& a, const std::string& b) {
  FILE* one = std::fopen(a.c_str(), "rb");
  FILE* two = std::fopen(b.c_str(), "rb");
  bool same = one != nullptr && two != nullptr;
  char x[65536], y[65536];
  while (same) {
    size_t got = std::fread(x, 1, sizeof x, one);
    same = std::fread(y, 1, sizeof y, two) == got && std::equal(x, x + got, y);
    if (got < sizeof x) same = same && std::feof(one) && std::feof(two);
    if (got < sizeof x) break;
  }
  if (one != nullptr) std::fclose(one);
  if (two != nullptr) std::fclose(two);
  return same;
}

}  // namespace

bool ToolArguments::Has(std::string_view name) const {
  for (const std::string& s : switches)
    if (s == name) return true;
  return false;
}

ToolArguments SplitToolArguments(std::string_view tail, bool (*parts)(char c)) {
  ToolArguments out;
  for (const std::string& word : SplitWords(tail, parts)) {
    size_t slash = word.find('/');
    if (slash > 0) out.words.push_back(word.substr(0, slash));
    while (slash != std::string::npos) {
      size_t next = word.find('/', slash + 1);
      // "/-Y" is one switch; so is "/D:1-2-93".
      out.switches.push_back(UpperDos(word.substr(slash, next - slash)));
      slash = next;
    }
  }
  return out;
}

bool ParseDosDate(std::string_view text, uint16_t* packed) {
  int parts[3] = {0, 0, 0};
  size_t digits[3] = {0, 0, 0};
  int at = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9' && digits[at] < 4) {
      parts[at] = parts[at] * 10 + (c - '0');
      ++digits[at];
    } else if ((c == '-' || c == '/' || c == '.') && at < 2 && digits[at] > 0) {
      ++at;
    } else {
      return false;
    }
  }
  int month = parts[0], day = parts[1], year = parts[2];
  if (at != 2 || digits[0] > 2 || digits[1] > 2 || (digits[2] != 2 && digits[2] != 4)) return false;
  if (digits[2] == 2) year += year >= 80 ? 1900 : 2000;
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1980 || year > 2107) return false;
  *packed = static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
  return true;
}

DosError CopyWholeFile(const std::string& from, const std::string& to, bool verify) {
  struct stat source {};
  if (::stat(from.c_str(), &source) != 0 || !S_ISREG(source.st_mode))
    return DosError::kFileNotFound;
  CopyTarget file;
  DosError error = file.Open(to, NewFileMode(from));
  if (error != DosError::kNone) return error;
  if (!StreamHostFile(from, false, [&](std::string_view chunk) { return file.Put(chunk); }))
    return DosError::kFileNotFound;  // the scratch file goes with `file`
  error = file.Finish();
  if (error == DosError::kNone && verify && !Verified(from, to)) error = DosError::kDeviceIoError;
  return error;
}

namespace {

// One XCOPY at work: what it copies and how, and how it went.
struct Xcopy {
  explicit Xcopy(BatchSession& on) : session(on) {}

  BatchSession& session;
  std::string pattern;  // the names copied, in each folder ("*.TXT")
  bool subdirs = false, empty_too = false, each = false, verify = false;
  bool ask_replace = false, replace_all = false;
  bool dated = false;
  uint16_t since = 0;  // /D: DOS packed date
  std::string onto;    // the host path of the one file every file is copied onto; "" for a folder
  std::string onto_dos;
  int matched = 0;  // files that matched, copied or not
  int copied = 0;
  int status = kXcopyDone;
  bool stopped = false;
  // The host identities of the folders being copied, from the top down,
  // and of the destination folder, which no folder below the top is.
  std::vector<std::pair<dev_t, ino_t>> open_folders;
  std::pair<dev_t, ino_t> destination = {0, 0};

  // Copies the matching files of the DOS folder `from` (shown as `shown`)
  // into the host folder `to_host` (DOS path `to_dos`), made when a file
  // goes there (or at once with /E), and with /S those of its folders.
  // A folder reached again through a link (one leading back up the tree,
  // or into the copy being made) is not copied a second time, so a loop of
  // links ends.
  void Folder(const std::string& from, const std::string& shown, const std::string& to_dos,
              const std::string& to_host) {
    std::vector<DosDirEntry> entries;
    ResolvedPath here;
    struct stat info {};
    if (ListDosDirectory(from, &entries) != DosError::kNone ||
        ResolveDosPath(from, &here) != DosError::kNone ||
        ::stat(here.host_path.c_str(), &info) != 0)
      return;
    const std::pair<dev_t, ino_t> id = {info.st_dev, info.st_ino};
    if (!open_folders.empty() && id == destination) return;
    for (const auto& open : open_folders)
      if (open == id) return;
    open_folders.push_back(id);
    FolderEntries(entries, here, shown, to_dos, to_host);
    open_folders.pop_back();
  }

  void FolderEntries(const std::vector<DosDirEntry>& entries, const ResolvedPath& here,
                     const std::string& shown, const std::string& to_dos,
                     const std::string& to_host) {
    bool made = false;
    auto make = [&] {
      if (made || !onto.empty()) return true;
      made = true;
      if (MakeHostFolder(to_host) == DosError::kNone) return true;
      session.Message(kCannotMakeDirectory);
      status = kXcopyCannotStart;
      stopped = true;
      return false;
    };
    if (subdirs && empty_too && !make()) return;
    for (const DosDirEntry& entry : entries) {
      if (stopped) return;
      // Hidden and system files stay behind, as DOS's XCOPY leaves them.
      if ((entry.attr & (kAttrDirectory | kAttrHidden | kAttrSystem)) != 0 ||
          !MatchesDosPattern(pattern, entry.dos_name) || (dated && entry.date < since))
        continue;
      ++matched;
      std::string name = shown + entry.dos_name;
      if (each && AskFor(session, name + " (Y/N)?", "YN") != 'Y') continue;
      if (!make()) return;
      std::string target = onto.empty() ? TargetIn(to_dos, to_host, entry) : onto;
      std::string target_dos = onto.empty() ? WithBackslash(to_dos) + entry.dos_name : onto_dos;
      CopyOne(HostChild(here.host_path, entry.host_name), name, target, target_dos);
    }
    if (!subdirs) return;
    for (const DosDirEntry& entry : entries) {
      if (stopped) return;
      if ((entry.attr & kAttrDirectory) == 0 || (entry.attr & (kAttrHidden | kAttrSystem)) != 0)
        continue;
      std::string inner = WithBackslash(here.dos_path) + entry.dos_name;
      Folder(inner, shown + entry.dos_name + "\\", WithBackslash(to_dos) + entry.dos_name,
             TargetIn(to_dos, to_host, entry));
    }
  }

  // Takes XCOPY's switches: "" when each is one it knows, else the message.
  std::string TakeSwitches(const ToolArguments& args) {
    for (const std::string& s : args.switches) {
      if (s.compare(0, 2, "/D") == 0) {
        std::string_view date = std::string_view(s).substr(2);
        if (!date.empty() && date.front() == ':') date.remove_prefix(1);
        dated = true;
        if (!ParseDosDate(date, &since)) return std::string(kInvalidDate);
      } else if (s != "/A" && s != "/M" && s != "/P" && s != "/S" && s != "/E" && s != "/V" &&
                 s != "/W" && s != "/Y" && s != "/-Y") {
        return "Invalid switch - " + s;
      }
    }
    // Every file here has DOS's archive bit (the host keeps none), so /A and
    // /M take them all and /M has no bit to clear.
    subdirs = args.Has("/S") || args.Has("/E");
    empty_too = args.Has("/E");
    each = args.Has("/P");
    verify = args.Has("/V");
    ask_replace = AsksBeforeReplacing(session, args);
    return {};
  }

  // Copies the host file `source` (DOS name `name`) onto `target`, asking
  // first with /-Y when it is there; `stopped` when nothing more is to be
  // copied (the file itself, no answer, a full disk).
  void CopyOne(const std::string& source, const std::string& name, const std::string& target,
               const std::string& target_dos) {
    if (SameHostFile(source, target)) {
      session.Message(kCopiedOntoItself);
      status = kXcopyCannotStart;
      stopped = true;
      return;
    }
    struct stat info {};
    if (ask_replace && !replace_all && ::stat(target.c_str(), &info) == 0) {
      char answer = AskFor(session, "Overwrite " + target_dos + " (Yes/No/All)?", "YNA");
      if (answer == 0) stopped = true;
      if (answer == 0 || answer == 'N') return;
      replace_all = answer == 'A';
    }
    if (!each) session.OutLine(name);
    DosError error = CopyWholeFile(source, target, verify);
    if (error == DosError::kNone) {
      ++copied;
      return;
    }
    status = kXcopyWriteFailed;
    if (error == DosError::kDeviceIoError) {
      session.Message("Verify error - " + target_dos);
    } else if (error == DosError::kFileNotFound) {
      session.Message("Unable to read source - " + name);
    } else {
      session.Message(std::string(error == DosError::kPermissionDenied ? kAccessDenied
                                  : error == DosError::kDiskFull       ? kInsufficientDiskSpace
                                                                       : kFileCreationError) +
                      " - " + target_dos);
      // A full disk takes no more files.
      stopped = error == DosError::kDiskFull;
    }
  }

  // Where the files go: into the folder `dest` (made when missing), or onto
  // the one file `dest` (asked when it is neither). `to_dos` and `to_host`
  // get the folder; false once it has said why there is none.
  bool Destination(const std::string& dest, const ResolvedPath& from, std::string* to_dos,
                   std::string* to_host) {
    auto refuse = [&](std::string_view message) {
      session.Message(message);
      session.SetErrorlevel(kXcopyCannotStart);
      return false;
    };
    bool into_folder = IsFolder(dest) || EndsWithSeparator(dest);
    ResolvedPath to;
    if (!into_folder) {
      DosError error = ResolveDosPath(dest, &to);
      if (error != DosError::kNone && error != DosError::kPathNotFound)
        return refuse("Invalid path - " + dest);
      if (error != DosError::kNone || !to.exists) {
        char answer = AskFor(session,
                             "Does " + dest +
                                 " specify a file name\nor directory name on the target\n"
                                 "(F = file, D = directory)?",
                             "FD");
        if (answer == 0) {
          session.SetErrorlevel(kXcopyCannotStart);
          return false;
        }
        into_folder = answer == 'D';
      }
    }
    if (into_folder) {
      std::string folder = dest;
      while (folder.size() > 1 && folder.back() == '\\' && folder[folder.size() - 2] != ':')
        folder.pop_back();
      if (subdirs && IsWithin(CanonicalHost(NearestHostFolder(folder)),
                              CanonicalHost(from.host_path)))
        return refuse(kCyclicCopy);
      DosError error = MakeDosFolder(folder, to_host);
      if (error == DosError::kNone) error = ResolveDosPath(folder, &to);
      if (error != DosError::kNone) return refuse(kCannotMakeDirectory);
      *to_dos = to.dos_path;
      return true;
    }
    SplitDosPath parts = SplitLastComponent(dest);
    ResolvedPath folder;
    if (ResolveDosPath(parts.folder, &folder) != DosError::kNone || !folder.exists) {
      std::string made;
      if (MakeDosFolder(parts.folder, &made) != DosError::kNone)
        return refuse(kCannotMakeDirectory);
    }
    if (ResolveDosPath(dest, &to) != DosError::kNone) return refuse("Invalid path - " + dest);
    onto = to.host_path;
    onto_dos = to.dos_path;
    *to_dos = parts.folder;
    *to_host = HostFolderOf(to.host_path);
    return true;
  }
};

}  // namespace

void RunXcopy(BatchSession& session, const CommandWord& command) {
  ToolArguments args = SplitToolArguments(command.tail, IsBlank);
  Xcopy job(session);
  auto refuse = [&](std::string_view message) {
    session.Message(message);
    session.SetErrorlevel(kXcopyCannotStart);
  };
  if (std::string error = job.TakeSwitches(args); !error.empty()) return refuse(error);
  if (args.words.empty() || args.words.size() > 2) return refuse(kInvalidNumberOfParameters);

  // The source: a folder stands for all its files.
  const std::string& source = args.words[0];
  std::string folder_part, name = "*.*";
  if (IsFolder(source)) {
    folder_part = WithBackslash(source);
  } else {
    NameAndFolder split = SplitAtName(source);
    folder_part = std::string(split.folder);
    name = std::string(split.name);
  }
  ResolvedPath from;
  if (ResolveDosPath(FolderToList(folder_part), &from) != DosError::kNone || !from.exists ||
      !IsFolder(FolderToList(folder_part)))
    return refuse("Path not found - " + source);
  job.pattern = UpperDos(CutToEightThree(name));

  std::string to_dos, to_host;
  if (!job.Destination(args.words.size() == 2 ? args.words[1] : ".", from, &to_dos, &to_host))
    return;

  if (args.Has("/W")) {
    session.Out("Press any key to begin copying file(s)");
    int key = session.ReadKey();
    session.OutLine("");
    if (key == kKeyCtrlC) return session.SetErrorlevel(2);
  }
  session.OutLine("Reading source file(s)...");
  if (struct stat info {}; ::stat(to_host.c_str(), &info) == 0)
    job.destination = {info.st_dev, info.st_ino};
  job.Folder(from.dos_path, folder_part, to_dos, to_host);
  if (job.matched == 0 && job.status == kXcopyDone) {
    session.Message(NotFoundMessage(source));
    job.status = kXcopyNoFiles;
  }
  session.OutLine(Printed("%9d File(s) copied", job.copied));
  session.SetErrorlevel(job.status);
}

namespace {

// MOVE's exit statuses.
constexpr int kMoveDone = 0, kMoveFailed = 1;

// Moves the host file or folder `from` to `to` (which is not there, or is
// a file the caller chose to replace): a rename, or across file systems a
// copy that keeps the mode, then the old one removed.
DosError MoveHostEntry(const std::string& from, const std::string& to, bool folder) {
  if (IsReadOnlyFolder(HostFolderOf(from)) || IsReadOnlyFolder(HostFolderOf(to)))
    return DosError::kPermissionDenied;
  struct stat old {};
  if (::lstat(to.c_str(), &old) == 0 && (S_ISDIR(old.st_mode) || IsReadOnly(old)))
    return DosError::kPermissionDenied;
  if (::rename(from.c_str(), to.c_str()) == 0) return DosError::kNone;
  if (errno != EXDEV || folder) return DosErrorFromErrno(errno);
  struct stat source {};
  if (::stat(from.c_str(), &source) != 0) return DosError::kFileNotFound;
  DosError error = CopyWholeFile(from, to, false);
  if (error != DosError::kNone) return error;
  (void)::chmod(to.c_str(), source.st_mode & 07777);
  return ::unlink(from.c_str()) == 0 ? DosError::kNone : DosErrorFromErrno(errno);
}

bool IsComma(char c) { return c == ','; }

// One file or folder MOVE moves.
struct MoveItem {
  std::string dos_path;  // as shown: "C:\SRC\A.TXT"
  std::string host_path;
  DosDirEntry entry;
};

// What moves: each source's files, or a folder named alone. A source that
// names nothing is said, and makes `*status` kMoveFailed.
std::vector<MoveItem> FindMoveItems(BatchSession& session, const std::vector<std::string>& sources,
                                    int* status) {
  std::vector<MoveItem> items;
  for (const std::string& source : sources) {
    NameAndFolder split = SplitAtName(source);
    std::vector<DosDirEntry> found;
    bool folder_alone = !HasWildcards(split.name) && IsFolder(source);
    ResolvedPath folder;
    if ((FindMatching(source, folder_alone, &found) != DosError::kNone || found.empty()) ||
        ResolveDosPath(FolderToList(split.folder), &folder) != DosError::kNone) {
      session.Message(NotFoundMessage(source));
      *status = kMoveFailed;
      continue;
    }
    for (const DosDirEntry& entry : found)
      items.push_back({WithBackslash(folder.dos_path) + entry.dos_name,
                       HostChild(folder.host_path, entry.host_name), entry});
  }
  return items;
}

// Moves each item into the folder `to` (or onto the file `to`), asking
// before a file is replaced when `ask`; each shown with how it went. The
// status: `status`, or kMoveFailed when one failed.
int MoveEach(BatchSession& session, const std::vector<MoveItem>& items, bool into_folder,
             const ResolvedPath& to, bool ask, int status) {
  bool replace_all = false;
  for (const MoveItem& item : items) {
    bool folder = (item.entry.attr & kAttrDirectory) != 0;
    std::string target =
        into_folder ? TargetIn(to.dos_path, to.host_path, item.entry) : to.host_path;
    std::string target_dos =
        into_folder ? WithBackslash(to.dos_path) + item.entry.dos_name : to.dos_path;
    std::string shown = item.dos_path + " => " + target_dos;
    if (SameHostFile(item.host_path, target)) {
      session.OutLine(shown + " [ok]");
      continue;
    }
    if (folder && IsWithin(target, item.host_path)) {
      session.OutLine(shown + " [Cannot move a directory into itself]");
      status = kMoveFailed;
      continue;
    }
    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && ask && !replace_all) {
      char answer = AskFor(session, "Overwrite " + target_dos + " (Yes/No/All)?", "YNA");
      if (answer == 0) break;
      if (answer == 'N') continue;
      replace_all = answer == 'A';
    }
    DosError error = MoveHostEntry(item.host_path, target, folder);
    if (error == DosError::kNone) {
      session.OutLine(shown + " [ok]");
      continue;
    }
    status = kMoveFailed;
    session.OutLine(shown + (error == DosError::kPermissionDenied ? " [Permission denied]"
                             : error == DosError::kDiskFull       ? " [Insufficient disk space]"
                                                                  : " [Unable to move]"));
  }
  return status;
}

}  // namespace

void RunMove(BatchSession& session, const CommandWord& command) {
  ToolArguments args = SplitToolArguments(command.tail, IsBlank);
  for (const std::string& s : args.switches) {
    if (s != "/Y" && s != "/-Y") {
      session.Message("Invalid switch - " + s);
      return session.SetErrorlevel(kMoveFailed);
    }
  }
  if (args.words.size() < 2) {
    session.Message(kRequiredParameterMissing);
    return session.SetErrorlevel(kMoveFailed);
  }
  // MOVE a,b,c dest: the sources before the last word, parted by commas.
  std::string dest = args.words.back();
  std::vector<std::string> sources;
  for (size_t i = 0; i + 1 < args.words.size(); ++i)
    for (std::string& part : SplitWords(args.words[i], IsComma)) sources.push_back(std::move(part));
  const bool ask = AsksBeforeReplacing(session, args);

  int status = kMoveDone;
  std::vector<MoveItem> items = FindMoveItems(session, sources, &status);
  if (items.empty()) return session.SetErrorlevel(kMoveFailed);

  bool into_folder = IsFolder(dest);
  if (!into_folder && EndsWithSeparator(dest)) {
    session.Message(std::string(kPathNotFoundText) + " - " + dest);
    return session.SetErrorlevel(kMoveFailed);
  }
  if (!into_folder && items.size() > 1) {
    session.Message(kMoveManyOntoOne);
    return session.SetErrorlevel(kMoveFailed);
  }
  ResolvedPath to;
  if (ResolveDosPath(dest, &to) != DosError::kNone) {
    session.Message(std::string(kPathNotFoundText) + " - " + dest);
    return session.SetErrorlevel(kMoveFailed);
  }
  session.SetErrorlevel(MoveEach(session, items, into_folder, to, ask, status));
}

namespace {

// Why a tree may not be removed: "" when it may. Never a drive's own
// folder or one holding it, nor a folder that is (or holds) a drive's
// current directory; nothing in a read-only folder, nothing on another
// file system than the tree's top (a mount below it is left alone). `host`
// is reached through no link: a link inside the tree is removed, never
// followed.
std::string RefusalToRemove(const std::string& host, const struct stat& top) {
  for (int drive = 0; drive < 26; ++drive) {
    std::string root = DriveFolder(drive);
    if (root.empty()) continue;
    char letter = static_cast<char>('A' + drive);
    if (IsWithin(root, host))
      return std::string("the folder of drive ") + letter + ": is not removed";
    ResolvedPath current;
    if (ResolveDosPath(std::string(1, letter) + ":\\" + CurrentDirectory(drive), &current) ==
            DosError::kNone &&
        IsWithin(CanonicalHost(current.host_path), host))
      return std::string("it holds the current directory of drive ") + letter + ":";
  }
  struct stat info {};
  if (::lstat(host.c_str(), &info) != 0) return std::string(kFileNotFoundText);
  if (!S_ISDIR(info.st_mode)) return "";
  if (info.st_dev != top.st_dev) return "another disk is mounted in it";
  if (IsReadOnly(info)) return std::string(kAccessDenied);
  std::error_code error;
  for (const auto& inner : std::filesystem::directory_iterator(host, error)) {
    std::string why = RefusalToRemove(inner.path().string(), top);
    if (!why.empty()) return why;
  }
  return error ? std::string(kAccessDenied) : "";
}

// Removes the host file, link or folder `host` with all it holds (a link
// is removed, never followed). False when any of it stays.
bool RemoveTree(const std::string& host) {
  struct stat info {};
  if (::lstat(host.c_str(), &info) != 0) return false;
  if (S_ISDIR(info.st_mode)) {
    std::vector<std::string> inner;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(host, error))
      inner.push_back(entry.path().string());
    bool all = !error;
    for (const std::string& path : inner) all = RemoveTree(path) && all;
    return all && ::rmdir(host.c_str()) == 0;
  }
  return ::unlink(host.c_str()) == 0;
}

}  // namespace

void RunDeltree(BatchSession& session, const CommandWord& command) {
  ToolArguments args = SplitToolArguments(command.tail, IsBlank);
  for (const std::string& s : args.switches) {
    if (s != "/Y") {
      session.Message("Invalid switch - " + s);
      return;
    }
  }
  if (args.words.empty()) {
    session.Message(kRequiredParameterMissing);
    return;
  }
  const bool ask = !args.Has("/Y");
  session.SetErrorlevel(0);
  for (const std::string& path : args.words) {
    NameAndFolder split = SplitAtName(path);
    ResolvedPath folder;
    std::vector<DosDirEntry> entries;
    if (split.name.empty() && IsFolder(path)) {
      session.Message("Cannot delete " + path + ": the root of a drive is not removed");
      continue;
    }
    if (split.name.empty() ||
        ResolveDosPath(FolderToList(split.folder), &folder) != DosError::kNone ||
        ListDosDirectory(folder.dos_path, &entries) != DosError::kNone) {
      session.Message(NotFoundMessage(path));
      continue;
    }
    // Hidden and system files go too: DELTREE takes everything it names.
    std::string pattern = UpperDos(CutToEightThree(split.name));
    bool any = false;
    for (const DosDirEntry& entry : entries) {
      if (!MatchesDosPattern(pattern, entry.dos_name)) continue;
      any = true;
      bool is_folder = (entry.attr & kAttrDirectory) != 0;
      std::string shown = std::string(split.folder) + entry.dos_name;
      if (ask) {
        // Ctrl-C, or no one to answer, ends DELTREE: no name is asked after it.
        char answer = AskFor(session, DeltreeQuestion(shown, is_folder), "YN");
        if (answer == 0) return;
        if (answer != 'Y') continue;
      }
      // The folder as the host reaches it: a name reached through a link
      // is compared with the drives and current directories it really is.
      std::string host = HostChild(CanonicalHost(folder.host_path), entry.host_name);
      struct stat top {};
      std::string why = ::lstat(host.c_str(), &top) != 0     ? std::string(kFileNotFoundText)
                        : IsReadOnlyFolder(folder.host_path) ? std::string(kAccessDenied)
                                                             : RefusalToRemove(host, top);
      if (!why.empty()) {
        session.Message("Cannot delete " + shown + ": " + why);
        continue;
      }
      session.OutLine("Deleting " + shown + "...");
      if (!RemoveTree(host))
        session.Message("Cannot delete all of " + shown + ": " + std::string(kAccessDenied));
    }
    if (!any) session.Message(NotFoundMessage(path));
  }
}

namespace {

// What ATTRIB is asked to change: for each of R, H, S and A, +1 to set it,
// -1 to clear it, 0 to leave it.
struct AttribChange {
  int read_only = 0, hidden = 0, system = 0, archive = 0;
  bool Any() const { return read_only != 0 || hidden != 0 || system != 0 || archive != 0; }
  // True when `attr` would need a change the platform cannot keep: H is a
  // host name starting with ".", S is never set and A always is.
  bool BeyondHost(uint8_t attr) const {
    bool is_hidden = (attr & kAttrHidden) != 0;
    return (hidden > 0 && !is_hidden) || (hidden < 0 && is_hidden) || system > 0 || archive < 0;
  }
};

// ATTRIB's work on one folder: shows, or changes, the attributes of the
// files matching `pattern` in it, and with `recurse` in every folder below.
// Counts the files it found in `found`; sets `beyond` when one needed a
// change the platform cannot keep.
void AttribFolder(BatchSession& session, const std::string& folder, const std::string& pattern,
                  bool recurse, const AttribChange& change, size_t* found, bool* beyond) {
  ResolvedPath where;
  std::vector<DosDirEntry> entries;
  if (ResolveDosPath(folder, &where) != DosError::kNone ||
      ListDosDirectory(folder, &entries) != DosError::kNone)
    return;
  std::string dos_folder = WithBackslash(where.dos_path);
  for (const DosDirEntry& entry : entries) {
    if ((entry.attr & kAttrDirectory) != 0 || !MatchesDosPattern(pattern, entry.dos_name)) continue;
    ++*found;
    if (!change.Any()) {
      // DOS's columns: A, then S H R, then the file's whole path.
      std::string line = (entry.attr & kAttrArchive) != 0 ? "A    " : "     ";
      line += (entry.attr & kAttrSystem) != 0 ? 'S' : ' ';
      line += (entry.attr & kAttrHidden) != 0 ? 'H' : ' ';
      line += (entry.attr & kAttrReadOnly) != 0 ? 'R' : ' ';
      session.OutLine(line + "     " + dos_folder + entry.dos_name);
      continue;
    }
    *beyond = *beyond || change.BeyondHost(entry.attr);
    std::string host = HostChild(where.host_path, entry.host_name);
    struct stat info {};
    if (change.read_only == 0 || ::stat(host.c_str(), &info) != 0) continue;
    mode_t mode = change.read_only > 0 ? info.st_mode & ~mode_t{0222} : info.st_mode | S_IWUSR;
    if (::chmod(host.c_str(), mode & 07777) != 0) session.Message(kAccessDenied);
  }
  if (!recurse) return;
  for (const DosDirEntry& entry : entries)
    if ((entry.attr & kAttrDirectory) != 0)
      AttribFolder(session, dos_folder + entry.dos_name, pattern, true, change, found, beyond);
}

}  // namespace

void RunAttrib(BatchSession& session, const CommandWord& command) {
  AttribChange change;
  bool recurse = false;
  std::string path;
  for (const std::string& word : SplitWords(command.tail, IsBlank)) {
    std::string upper = UpperDos(word);
    int sign = upper[0] == '+' ? 1 : upper[0] == '-' ? -1 : 0;
    int* attribute = nullptr;
    if (sign != 0 && upper.size() == 2) {
      attribute = upper[1] == 'R'   ? &change.read_only
                  : upper[1] == 'H' ? &change.hidden
                  : upper[1] == 'S' ? &change.system
                  : upper[1] == 'A' ? &change.archive
                                    : nullptr;
    }
    if (attribute != nullptr) {
      *attribute = sign;
    } else if (upper == "/S") {
      recurse = true;
    } else if (sign != 0 || upper[0] == '/' || !path.empty()) {
      session.Message(std::string(kInvalidParameter) + " - " + word);
      return session.SetErrorlevel(1);
    } else {
      path = word;
    }
  }
  if (path.empty()) path = "*.*";
  std::string folder = path, name = "*.*";  // a folder stands for its files
  if (!IsFolder(path)) {
    NameAndFolder split = SplitAtName(path);
    folder = FolderToList(split.folder);
    name = split.name;
  }
  size_t found = 0;
  bool beyond = false;
  AttribFolder(session, folder, UpperDos(CutToEightThree(name)), recurse, change, &found, &beyond);
  if (beyond) session.Message(kAttribOnlyReadOnly);
  if (found == 0) session.Message(NotFoundMessage(path));
  session.SetErrorlevel(found == 0 ? 1 : 0);
}
