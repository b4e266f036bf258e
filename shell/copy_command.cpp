// COPY [/A|/B] source[+source...] [destination]: a plain copy is binary;
// joining several sources, or /A, copies text up to its Ctrl-Z.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "host/dos_files.h"
#include "host/dos_names.h"
#include "host/dos_paths.h"
#include "host/replace_file.h"
#include "shell/builtins.h"
#include "shell/file_commands.h"
#include "shell/file_match.h"
#include "shell/messages.h"
#include "shell/redirection.h"

int NewFileMode(const std::string& source_host_path) {
  struct stat source {};
  if (::stat(source_host_path.c_str(), &source) != 0) return -1;
  mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<int>(((source.st_mode & 0777) | S_IWUSR) & ~mask);
}

DosError CopyTarget::Open(std::string host_path, int new_mode) {
  // A link is written through: the file it names is the one replaced.
  DosError error = FileToReplace(host_path, &path_);
  if (error == DosError::kNone) error = CheckChange(path_, FileChange::kReplace);
  if (error == DosError::kNone) error = scratch_.Create(HostFolderOf(path_), "copy");
  if (error != DosError::kNone) return error;
  struct stat old {};
  if (::stat(path_.c_str(), &old) == 0)
    (void)scratch_.TakeModeOf(old);
  else if (new_mode >= 0)
    (void)::fchmod(scratch_.fd(), static_cast<mode_t>(new_mode));
  return DosError::kNone;
}

bool CopyTarget::Put(std::string_view bytes) {
  if (error_ == DosError::kNone) error_ = scratch_.Write(bytes);
  return error_ == DosError::kNone;
}

DosError CopyTarget::Finish() {
  if (error_ == DosError::kNone) error_ = scratch_.PutInPlace(path_);
  scratch_.Remove();
  return error_;
}

namespace {

bool SameFile(const std::string& a, const std::string& b) {
  struct stat one {}, two {};
  return ::stat(a.c_str(), &one) == 0 && ::stat(b.c_str(), &two) == 0 &&
         one.st_dev == two.st_dev && one.st_ino == two.st_ino;
}

struct Source {
  std::string dos_name;
  std::string host_path;
};

// The source list "A+B+C" as its files, in order; false after DOS's
// message when it names none. A missing part of a join is left out, as on
// DOS; wildcards in any part set `wildcards`.
bool FindSources(BatchSession& session, const std::vector<std::string>& sources,
                 std::vector<Source>* files, bool* wildcards) {
  bool join = sources.size() > 1;
  for (const std::string& source : sources) {
    if (IsDevice(source, "NUL")) {  // an empty file: "COPY NUL NEW.TXT" makes one
      files->push_back({"NUL", "/dev/null"});
      continue;
    }
    std::string pattern = source;
    if (IsFolder(source)) pattern = (source.back() == '\\' ? source : source + "\\") + "*.*";
    *wildcards = *wildcards || HasWildcards(SplitAtName(pattern).name);
    std::vector<DosDirEntry> found;
    if (FindMatching(pattern, false, &found) != DosError::kNone || found.empty()) {
      if (join) continue;
      session.Message(NotFoundMessage(source));
      return false;
    }
    for (const DosDirEntry& entry : found)
      files->push_back({entry.dos_name, HostPathIn(SplitAtName(pattern).folder, entry)});
  }
  if (files->empty()) session.Message(NotFoundMessage(sources[0]));
  return !files->empty();
}

// One COPY at work: its files, how they are read, and where each goes.
struct Copy {
  explicit Copy(BatchSession& on) : session(on) {}

  BatchSession& session;
  std::vector<Source> files;
  std::string destination;
  bool to_folder = false;
  bool dest_pattern = false;
  bool text = false;
  bool show_names = false;

  // Where the source named `dos_name` goes.
  std::string TargetOf(const std::string& dos_name) const {
    if (to_folder) {
      std::string folder = destination;
      if (folder.back() != '\\' && folder.back() != ':') folder += '\\';
      return folder + dos_name;
    }
    if (dest_pattern)
      return std::string(SplitAtName(destination).folder) +
             RenameByPattern(dos_name, SplitAtName(destination).name);
    return destination;
  }

  // Reads files[from, to) into `put`, each name shown when asked; true when
  // any could be read.
  template <typename Put>
  bool ReadInto(size_t from, size_t to, Put put) {
    bool any = false;
    for (size_t i = from; i < to; ++i) {
      if (show_names) session.OutLine(files[i].dos_name);
      if (StreamHostFile(files[i].host_path, text, put))
        any = true;
      else
        session.Message(NotFoundMessage(files[i].dos_name));
    }
    return any;
  }

  // Copies files[from, to) into `target`: 1 when copied, 0 when no source
  // could be read (no file is made), -1 after DOS's message when the
  // destination cannot be made or written.
  int Into(const std::string& target, size_t from, size_t to, bool join) {
    if (IsDevice(target, "NUL") || IsDevice(target, "CON")) {
      // NUL takes the bytes and keeps none; CON shows them.
      bool shown = IsDevice(target, "CON");
      return ReadInto(from, to, [&](std::string_view chunk) {
               if (shown) session.ToConsole(chunk);
               return true;
             }) ? 1 : 0;
    }
    ResolvedPath out;
    DosError error = ResolveDosPath(target, &out);
    if (error == DosError::kNone && !join && SameFile(out.host_path, files[from].host_path)) {
      session.Message(kCopiedOntoItself);
      return -1;
    }
    CopyTarget file;
    // A join is a new text of its own, made with the usual mode.
    int mode = to == from + 1 ? NewFileMode(files[from].host_path) : -1;
    if (error == DosError::kNone) error = file.Open(out.host_path, mode);
    if (error == DosError::kNone &&
        !ReadInto(from, to, [&](std::string_view chunk) { return file.Put(chunk); }))
      return 0;
    if (error == DosError::kNone) error = file.Finish();
    if (error == DosError::kNone) return 1;
    session.Message(FileErrorMessage(error));
    return -1;
  }
};

// The sources of "A+B+C".
std::vector<std::string> SplitAtPlus(const std::string& list) {
  std::vector<std::string> sources;
  for (size_t at = 0; at <= list.size();) {
    size_t plus = list.find('+', at);
    if (plus == std::string::npos) plus = list.size();
    if (plus > at) sources.push_back(list.substr(at, plus - at));
    at = plus + 1;
  }
  return sources;
}

}  // namespace

void RunCopy(BatchSession& session, const Parameters& params) {
  std::vector<std::string> sources = SplitAtPlus(params.words[0]);
  if (sources.empty()) {
    session.Message(kRequiredParameterMissing);
    return;
  }
  Copy copy(session);
  bool wildcards = false;
  if (!FindSources(session, sources, &copy.files, &wildcards)) return;
  bool join = sources.size() > 1;
  copy.destination = params.words.size() == 2 ? params.words[1] : ".";
  copy.to_folder = IsFolder(copy.destination);
  copy.dest_pattern = !copy.to_folder && HasWildcards(SplitAtName(copy.destination).name);
  // Several files into one file that is not a folder: they are joined.
  if (!copy.to_folder && !copy.dest_pattern && copy.files.size() > 1) join = true;
  copy.text = (params.Has("/A") || join) && !params.Has("/B");
  copy.show_names = join ? wildcards || sources.size() > 1 : wildcards;

  int copied = 0;
  if (join) {
    // "COPY A+B" joins onto A; A's bytes are read before it is replaced.
    // Into a folder, the joined file takes the first one's name there.
    const std::string& first = copy.files[0].dos_name;
    std::string target = params.words.size() == 1 ? first
                         : copy.to_folder         ? copy.TargetOf(first)
                                                  : copy.destination;
    copied = std::max(copy.Into(target, 0, copy.files.size(), true), 0);
  } else {
    for (size_t i = 0; i < copy.files.size(); ++i) {
      int done = copy.Into(copy.TargetOf(copy.files[i].dos_name), i, i + 1, false);
      if (done < 0) break;
      copied += done;
    }
  }
  session.OutLine(Printed("%9d file(s) copied", copied));
}
