// The file commands: CD, TYPE, COPY, DEL, REN, MD, RD and DIR, on DOS paths
// through the drive layer.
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
#include "shell/file_match.h"
#include "shell/messages.h"
#include "shell/redirection.h"

namespace {

std::string NotFoundMessage(std::string_view path) {
  return std::string(kFileNotFoundText) + " - " + std::string(path);
}

// A command's tail as its parameters and its switches ("/B"), switches
// upper-cased; "A/B" is the parameter A and the switch /B, as DOS reads it.
struct Parameters {
  std::vector<std::string> words;
  std::vector<std::string> switches;
  bool Has(std::string_view name) const {
    for (const std::string& s : switches)
      if (s == name) return true;
    return false;
  }
};

Parameters ParametersOf(std::string_view tail) {
  Parameters out;
  size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && (IsBlank(tail[i]) || tail[i] == ',' || tail[i] == ';')) ++i;
    if (i == tail.size()) break;
    if (tail[i] == '/') {
      size_t start = i++;
      while (i < tail.size() && !IsBlank(tail[i]) && tail[i] != '/') ++i;
      out.switches.push_back(UpperDos(tail.substr(start, i - start)));
      continue;
    }
    size_t start = i;
    while (i < tail.size() && !IsBlank(tail[i]) && tail[i] != '/' && tail[i] != ',' &&
           tail[i] != ';')
      ++i;
    out.words.emplace_back(tail.substr(start, i - start));
  }
  return out;
}

// Any switch outside `known` is refused with DOS's message; true when all
// are known.
bool SwitchesKnown(BatchSession& session, const Parameters& params,
                   std::initializer_list<std::string_view> known) {
  for (const std::string& s : params.switches) {
    bool found = false;
    for (std::string_view k : known) found = found || s == k;
    if (!found) {
      session.Message("Invalid switch - " + s);
      return false;
    }
  }
  return true;
}

// True when the command has from `least` to `most` parameters; else DOS's
// message for too few or too many.
bool CountFits(BatchSession& session, const Parameters& params, size_t least, size_t most) {
  if (params.words.size() < least) {
    session.Message(kRequiredParameterMissing);
    return false;
  }
  if (params.words.size() > most) {
    session.Message(kTooManyParameters);
    return false;
  }
  return true;
}

// The host path of an existing folder's file, by its folder part and entry.
std::string HostPathIn(std::string_view folder, const DosDirEntry& entry) {
  ResolvedPath resolved;
  if (ResolveDosPath(FolderToList(folder), &resolved) != DosError::kNone) return {};
  std::string host = resolved.host_path;
  if (host.empty() || host.back() != '/') host += '/';
  return host + entry.host_name;
}

// Reads the host file `path` in chunks and hands each to `put`: all of it,
// or with `text` up to its first Ctrl-Z, so that no file, however big, is
// held in memory whole. False when the file cannot be opened or read; the
// first failure `put` reports (false) ends it early.
template <typename Put>
bool StreamHostFile(const std::string& path, bool text, Put put) {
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
    if (!put(chunk.substr(0, end)) || end != std::string_view::npos) break;
  }
  ::close(fd);
  return read;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat one {}, two {};
  return ::stat(a.c_str(), &one) == 0 && ::stat(b.c_str(), &two) == 0 &&
         one.st_dev == two.st_dev && one.st_ino == two.st_ino;
}

// The mode of a file COPY makes from one source: the source's, as cp gives
// it, so a program copied stays runnable; but writable, since DOS's COPY
// never makes a read-only file.
mode_t NewFileMode(const std::string& source_host_path) {
  struct stat source {};
  if (::stat(source_host_path.c_str(), &source) != 0) return 0666;
  return (source.st_mode & 0777) | S_IWUSR;
}

// COPY's destination file. The bytes go to a hidden file beside it, which
// takes its place only once it is whole: a copy that fails (a full disk, a
// source that cannot be read) leaves the old file as it was and no half of
// a new one, and a source that is the destination itself is read whole
// before it is replaced.
class CopyTarget {
 public:
  ~CopyTarget() { Abandon(); }

  /// `mode`: the permission bits a new file gets (less the umask); a file
  /// that is replaced keeps its own.
  DosError Open(std::string host_path, mode_t mode) {
    struct stat old {};
    bool existed = ::stat(host_path.c_str(), &old) == 0;
    // A link is written through: the file it names is the one replaced.
    if (existed && ::lstat(host_path.c_str(), &old) == 0 && S_ISLNK(old.st_mode)) {
      char* real = ::realpath(host_path.c_str(), nullptr);
      if (real != nullptr) host_path = real;
      std::free(real);
    }
    existed = ::stat(host_path.c_str(), &old) == 0;
    if (existed && (!S_ISREG(old.st_mode) || (old.st_mode & S_IWUSR) == 0))
      return DosError::kPermissionDenied;
    size_t slash = host_path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : host_path.substr(0, slash);
    for (int attempt = 0; fd_ < 0; ++attempt) {
      temp_ = folder + "/.qx-copy-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
      fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (fd_ < 0 && (errno != EEXIST || attempt == 100)) {
        temp_.clear();
        return DosErrorFromErrno(errno);
      }
    }
    if (existed) (void)::fchmod(fd_, old.st_mode & 07777);
    path_ = std::move(host_path);
    return DosError::kNone;
  }

  bool Put(std::string_view bytes) {
    while (!bytes.empty() && error_ == DosError::kNone) {
      ssize_t put = ::write(fd_, bytes.data(), bytes.size());
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) error_ = DosErrorFromErrno(put < 0 ? errno : ENOSPC);
      else bytes.remove_prefix(static_cast<size_t>(put));
    }
    return error_ == DosError::kNone;
  }

  // Puts the file in place; on any failure it is removed and the old one kept.
  DosError Finish() {
    if (error_ == DosError::kNone && ::close(fd_) != 0) error_ = DosErrorFromErrno(errno);
    fd_ = -1;
    if (error_ == DosError::kNone && ::rename(temp_.c_str(), path_.c_str()) != 0)
      error_ = DosErrorFromErrno(errno);
    if (error_ == DosError::kNone) temp_.clear();
    Abandon();
    return error_;
  }

  void Abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
  }

 private:
  int fd_ = -1;
  std::string temp_, path_;
  DosError error_ = DosError::kNone;
};

std::string WithCommas(uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string Printed(const char* format, auto... values) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, values...);
  return buffer;
}

// "12-24-26   4:11a": DOS's date and time columns.
std::string DateTimeColumns(uint16_t date, uint16_t time) {
  int year = (date >> 9) + 1980, month = (date >> 5) & 15, day = date & 31;
  int hour = time >> 11, minute = (time >> 5) & 63;
  char half = hour >= 12 ? 'p' : 'a';
  int shown = hour % 12 == 0 ? 12 : hour % 12;
  return Printed("%02d-%02d-%02d  %2d:%02d%c", month, day, year % 100, shown, minute, half);
}

// "NAME.EXT" as DIR /B and /W show it; "NAME    EXT" as the listing does.
std::string NameColumns(const std::string& dos_name) {
  size_t dot = dos_name.find('.');
  std::string base = dos_name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : dos_name.substr(dot + 1);
  return Printed("%-8s %-3s", base.c_str(), ext.c_str());
}

}  // namespace

void RunChdir(BatchSession& session, const CommandWord& command) {
  std::string_view path = TrimBlanks(command.tail);
  if (path.empty() || (path.size() == 2 && path[1] == ':')) {
    int drive = path.empty() ? CurrentDrive() : (UpperDos(path)[0] - 'A');
    if (drive < 0 || drive >= 26 || DriveFolder(drive).empty()) {
      session.Message(kInvalidDrive);
      return;
    }
    session.OutLine(std::string(1, static_cast<char>('A' + drive)) + ":\\" +
                    CurrentDirectory(drive));
    return;
  }
  if (ChangeDirectory(path) != DosError::kNone) session.Message(kInvalidDirectory);
}

void RunType(BatchSession& session, const CommandWord& command) {
  Parameters params = ParametersOf(command.tail);
  if (!CountFits(session, params, 1, SIZE_MAX)) return;
  for (const std::string& path : params.words) {
    if (IsDevice(path, "NUL")) continue;  // nothing to show
    ResolvedPath resolved;
    struct stat info {};
    auto out = [&](std::string_view chunk) {
      session.Out(chunk);
      return true;
    };
    if (HasWildcards(path) || ResolveDosPath(path, &resolved) != DosError::kNone ||
        !resolved.exists || ::stat(resolved.host_path.c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode) || !StreamHostFile(resolved.host_path, true, out))
      session.Message(NotFoundMessage(path));
  }
}

void RunCopy(BatchSession& session, const CommandWord& command) {
  // COPY [/A|/B] source[+source...] [destination]: a plain copy is binary;
  // joining several sources, or /A, copies text up to its Ctrl-Z.
  std::string_view tail = command.tail;
  Parameters params = ParametersOf(tail);
  if (!SwitchesKnown(session, params, {"/A", "/B", "/V", "/Y", "/-Y"})) return;
  // "a + b" and "a+b" are one source list.
  std::vector<std::string> words;
  for (const std::string& word : params.words) {
    if (!words.empty() && (word.front() == '+' || words.back().back() == '+'))
      words.back() += word;
    else
      words.push_back(word);
  }
  if (words.empty()) {
    session.Message(kRequiredParameterMissing);
    return;
  }
  if (words.size() > 2) {
    session.Message(kTooManyParameters);
    return;
  }
  std::vector<std::string> sources;
  for (size_t at = 0; at <= words[0].size();) {
    size_t plus = words[0].find('+', at);
    if (plus == std::string::npos) plus = words[0].size();
    if (plus > at) sources.push_back(words[0].substr(at, plus - at));
    at = plus + 1;
  }
  if (sources.empty()) {
    session.Message(kRequiredParameterMissing);
    return;
  }
  bool text = params.Has("/A") && !params.Has("/B");
  bool join = sources.size() > 1;

  // Every source file, in order.
  struct Source {
    std::string dos_name;
    std::string host_path;
  };
  std::vector<Source> files;
  bool wildcards = false;
  for (const std::string& source : sources) {
    if (IsDevice(source, "NUL")) {  // an empty file: "COPY NUL NEW.TXT" makes one
      files.push_back({"NUL", "/dev/null"});
      continue;
    }
    std::string pattern = source;
    if (IsFolder(source)) pattern = (source.back() == '\\' ? source : source + "\\") + "*.*";
    wildcards = wildcards || HasWildcards(SplitAtName(pattern).name);
    std::vector<DosDirEntry> found;
    if (FindMatching(pattern, false, &found) != DosError::kNone || found.empty()) {
      if (join) continue;  // a missing part of a join is left out, as on DOS
      session.Message(NotFoundMessage(source));
      return;
    }
    for (const DosDirEntry& entry : found)
      files.push_back({entry.dos_name, HostPathIn(SplitAtName(pattern).folder, entry)});
  }
  if (files.empty()) {
    session.Message(NotFoundMessage(sources[0]));
    return;
  }

  std::string destination = words.size() == 2 ? words[1] : ".";
  bool to_folder = IsFolder(destination);
  bool dest_pattern = !to_folder && HasWildcards(SplitAtName(destination).name);
  // Several files into one file that is not a folder: they are joined.
  if (!to_folder && !dest_pattern && files.size() > 1) join = true;
  if (join && !params.Has("/B")) text = true;

  auto target_of = [&](const std::string& dos_name) {
    if (to_folder) {
      std::string folder = destination;
      if (folder.back() != '\\' && folder.back() != ':') folder += '\\';
      return folder + dos_name;
    }
    if (dest_pattern)
      return std::string(SplitAtName(destination).folder) +
             RenameByPattern(dos_name, SplitAtName(destination).name);
    return destination;
  };

  // Copies files[from, to) into `target`: 1 when copied, 0 when the only
  // source could not be read (a join leaves such a part out), -1 after
  // DOS's message when the destination cannot be made or written.
  bool show_names = join ? wildcards || sources.size() > 1 : wildcards;
  auto copy_into = [&](const std::string& target, size_t from, size_t to) -> int {
    if (IsDevice(target, "NUL") || IsDevice(target, "CON")) {
      // NUL takes the bytes and keeps none; CON shows them.
      bool shown = IsDevice(target, "CON");
      auto put = [&](std::string_view chunk) {
        if (shown) session.ToConsole(chunk);
        return true;
      };
      int read = 0;
      for (size_t i = from; i < to; ++i) {
        if (show_names) session.OutLine(files[i].dos_name);
        if (StreamHostFile(files[i].host_path, text, put))
          read = 1;
        else
          session.Message(NotFoundMessage(files[i].dos_name));
      }
      return read;
    }
    ResolvedPath out;
    DosError error = ResolveDosPath(target, &out);
    if (error == DosError::kNone && !join && SameFile(out.host_path, files[from].host_path)) {
      session.Message(kCopiedOntoItself);
      return -1;
    }
    CopyTarget file;
    // A join is a new text of its own, made with the usual 0666.
    mode_t mode = to == from + 1 ? NewFileMode(files[from].host_path) : 0666;
    if (error == DosError::kNone) error = file.Open(out.host_path, mode);
    bool any = false;
    for (size_t i = from; i < to && error == DosError::kNone; ++i) {
      if (show_names) session.OutLine(files[i].dos_name);
      if (StreamHostFile(files[i].host_path, text,
                         [&](std::string_view chunk) { return file.Put(chunk); }))
        any = true;
      else
        session.Message(NotFoundMessage(files[i].dos_name));
    }
    if (error == DosError::kNone && !any) return 0;  // nothing read: no file made
    if (error == DosError::kNone) error = file.Finish();
    if (error == DosError::kNone) return 1;
    session.Message(error == DosError::kPermissionDenied ? kAccessDenied
                    : error == DosError::kDiskFull       ? kInsufficientDiskSpace
                                                         : kFileCreationError);
    return -1;
  };

  int copied = 0;
  if (join) {
    // "COPY A+B" joins onto A; A's bytes are read before it is replaced.
    // Into a folder, the joined file takes the first one's name there.
    std::string target = words.size() == 1 ? files[0].dos_name
                         : to_folder       ? target_of(files[0].dos_name)
                                           : destination;
    copied = std::max(copy_into(target, 0, files.size()), 0);
  } else {
    for (size_t i = 0; i < files.size(); ++i) {
      int done = copy_into(target_of(files[i].dos_name), i, i + 1);
      if (done < 0) break;
      copied += done;
    }
  }
  session.OutLine(Printed("%9d file(s) copied", copied));
}

void RunDel(BatchSession& session, const CommandWord& command) {
  Parameters params = ParametersOf(command.tail);
  if (!SwitchesKnown(session, params, {})) return;
  if (!CountFits(session, params, 1, 1)) return;
  std::string pattern = params.words[0];
  if (IsFolder(pattern)) pattern = (pattern.back() == '\\' ? pattern : pattern + "\\") + "*.*";
  NameAndFolder split = SplitAtName(pattern);
  std::string name = UpperDos(split.name);
  if (name == "*.*" || name == "*") {
    session.Out(kDeleteAllPrompt);
    for (;;) {
      int key = session.ReadKey();
      if (key == 'y' || key == 'Y') {
        session.OutLine("Y");
        break;
      }
      if (key == 'n' || key == 'N' || key < 0 || key == 3) {
        session.OutLine(key == 'n' || key == 'N' ? "N" : "");
        return;
      }
    }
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
  for (const DosDirEntry& entry : found) {
    if ((entry.attr & kAttrReadOnly) != 0) {
      session.Message(kAccessDenied);
      continue;
    }
    if (::unlink(HostPathIn(split.folder, entry).c_str()) != 0) session.Message(kAccessDenied);
  }
}

void RunRename(BatchSession& session, const CommandWord& command) {
  Parameters params = ParametersOf(command.tail);
  if (!SwitchesKnown(session, params, {})) return;
  if (!CountFits(session, params, 2, 2)) return;
  const std::string& from = params.words[0];
  const std::string& to = params.words[1];
  if (to.find_first_of("\\:") != std::string::npos) {
    session.Message(kInvalidParameter);
    return;
  }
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
  if (failed) session.Message(kDuplicateFileName);
}

void RunMkdir(BatchSession& session, const CommandWord& command) {
  Parameters params = ParametersOf(command.tail);
  if (!CountFits(session, params, 1, SIZE_MAX)) return;
  for (const std::string& path : params.words) {
    ResolvedPath resolved;
    if (ResolveDosPath(path, &resolved) != DosError::kNone || resolved.exists ||
        ::mkdir(resolved.host_path.c_str(), 0777) != 0)
      session.Message(kCannotMakeDirectory);
  }
}

void RunRmdir(BatchSession& session, const CommandWord& command) {
  Parameters params = ParametersOf(command.tail);
  if (!CountFits(session, params, 1, SIZE_MAX)) return;
  for (const std::string& path : params.words) {
    ResolvedPath resolved;
    bool current = false;
    if (ResolveDosPath(path, &resolved) == DosError::kNone) {
      std::string here = std::string(1, static_cast<char>('A' + resolved.drive)) + ":\\" +
                         CurrentDirectory(resolved.drive);
      current = EqualsCaseBlind(here, resolved.dos_path) || resolved.dos_path.size() <= 3;
    }
    if (current || !resolved.exists || !IsFolder(path) || ::rmdir(resolved.host_path.c_str()) != 0)
      session.Message(kCannotRemoveDirectory);
  }
}

void RunDir(BatchSession& session, const CommandWord& command) {
  Parameters params = ParametersOf(command.tail);
  if (!SwitchesKnown(session, params, {"/B", "/W", "/P"})) return;
  if (!CountFits(session, params, 0, 1)) return;
  std::string pattern = params.words.empty() ? "*.*" : params.words[0];
  if (IsFolder(pattern)) {
    char last = pattern.back();
    pattern += (last == '\\' || last == ':') ? "*.*" : "\\*.*";
  } else if (SplitAtName(pattern).name.find('.') == std::string_view::npos) {
    pattern += ".*";  // "DIR README" lists README.*
  }
  NameAndFolder split = SplitAtName(pattern);
  ResolvedPath folder;
  if (ResolveDosPath(FolderToList(split.folder), &folder) != DosError::kNone || !folder.exists) {
    session.Message(kPathNotFoundText);
    return;
  }
  std::vector<DosDirEntry> found;
  if (FindMatching(pattern, true, &found) != DosError::kNone) {
    session.Message(kPathNotFoundText);
    return;
  }
  bool bare = params.Has("/B");
  if (bare) {
    if (found.empty()) session.Message(kFileNotFoundText);
    for (const DosDirEntry& entry : found) session.OutLine(entry.dos_name);
    return;
  }
  // "." and ".." come first in any folder but a drive's root.
  bool root = folder.dos_path.size() <= 3;
  if (!root && MatchesDosPattern(UpperDos(split.name), ".")) {
    struct stat info {};
    DosDirEntry dot;
    dot.attr = kAttrDirectory;
    if (::stat(folder.host_path.c_str(), &info) == 0) {
      tm t = {};
      time_t when = info.st_mtim.tv_sec;
      if (::localtime_r(&when, &t) != nullptr && t.tm_year >= 80 && t.tm_year <= 207) {
        dot.time = static_cast<uint16_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
        dot.date = static_cast<uint16_t>((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
      }
    }
    DosDirEntry dotdot = dot;
    dot.dos_name = ".";
    dotdot.dos_name = "..";
    found.insert(found.begin(), {dot, dotdot});
  }

  session.OutLine("");
  session.OutLine(std::string(" Volume in drive ") + static_cast<char>('A' + folder.drive) +
                  " has no label");
  session.OutLine(" Directory of " + folder.dos_path);
  session.OutLine("");
  if (found.empty()) {
    session.Message(kFileNotFoundText);
    return;
  }
  uint64_t bytes = 0;
  bool wide = params.Has("/W");
  std::string row;
  int in_row = 0;
  for (const DosDirEntry& entry : found) {
    bool is_folder = (entry.attr & kAttrDirectory) != 0;
    // The host's own size: a DOS entry holds no more than 4 GB.
    uint64_t entry_size = entry.size;
    struct stat info {};
    std::string host = folder.host_path + (folder.host_path.ends_with('/') ? "" : "/");
    if (!is_folder && ::stat((host + entry.host_name).c_str(), &info) == 0)
      entry_size = static_cast<uint64_t>(info.st_size);
    if (!is_folder) bytes += entry_size;
    if (wide) {
      std::string shown = is_folder ? "[" + entry.dos_name + "]" : entry.dos_name;
      row.resize(static_cast<size_t>(in_row) * 16, ' ');
      row += shown;
      if (++in_row == 5) {
        session.OutLine(row);
        row.clear();
        in_row = 0;
      }
      continue;
    }
    std::string name = entry.dos_name == "." || entry.dos_name == ".."
                           ? Printed("%-12s", entry.dos_name.c_str())
                           : NameColumns(entry.dos_name);
    std::string size = is_folder ? "<DIR>        " : Printed("%14s", WithCommas(entry_size).c_str());
    session.OutLine(name + (is_folder ? " " : "") + size + " " +
                    DateTimeColumns(entry.date, entry.time));
  }
  if (!row.empty()) session.OutLine(row);
  uint64_t free_bytes = 0;
  struct statvfs space {};
  if (::statvfs(folder.host_path.c_str(), &space) == 0)
    free_bytes = static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
  session.OutLine(Printed("%9zu file(s)%15s bytes", found.size(), WithCommas(bytes).c_str()));
  session.OutLine(Printed("%32s bytes free", WithCommas(free_bytes).c_str()));
}
