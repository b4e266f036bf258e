// The names DOSBox sees: a library preloaded into DOSBox that shows it every
// host name under the run's folder by the DOS name qx gives it, and turns
// those names back into host names on the way in.
//
// DOSBox makes its own 8.3 aliases for long host names, numbered in the
// order the folder is read, so "C:\ALIASC~1\REPORT~1.TXT" could name one
// file for qx and another for DOSBox, and a program told to write one would
// overwrite the other. Here the folder listings DOSBox reads hold only qx's
// DOS names (all 8.3 and unique, so DOSBox aliases nothing), and every path
// DOSBox opens, searches, creates, renames or removes under the run's folder
// (QX_DOSBOX_VIEW) is walked down component by component, a DOS name being
// replaced by its host name with qx's own look-up; a component that names
// nothing (a file being created) is kept as DOSBox gives it.
//
// The read-only rule of qx's own commands holds here too, for root as well
// (whom the host lets write anything): a file whose owner-write bit is clear
// is neither written nor removed, and no name is made, removed or renamed in
// a folder whose owner-write bit is clear. Such a call fails with EACCES, as
// the host would fail it for anyone else.
//
// Only the calls DOSBox makes on files are wrapped; the real ones are found
// with dlsym(RTLD_NEXT). Outside the run's folder nothing changes.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "host/dos_files.h"
#include "host/dos_names.h"

namespace {

// A folder's names are read again once the folder has changed; a change
// within the same clock tick as the reading cannot be seen, so names read
// that recently are not kept.
constexpr time_t kRacySeconds = 2;

template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

struct CachedNames {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime = {};
  std::shared_ptr<const FolderNames> names;
};

struct View {
  std::string root;  // the run's folder, without a trailing '/'
  std::mutex lock;
  std::unordered_map<std::string, CachedNames> folders;
  std::map<DIR*, std::string> listings;  // the folders DOSBox is reading
  std::map<DIR*, std::unique_ptr<char[]>> entries;
};

View& TheView() {
  static View* view = [] {
    auto* made = new View;
    const char* root = ::getenv("QX_DOSBOX_VIEW");
    if (root != nullptr) made->root = root;
    while (!made->root.empty() && made->root.back() == '/') made->root.pop_back();
    return made;
  }();
  return *view;
}

bool Under(const View& view, const char* path) {
  if (path == nullptr || view.root.empty()) return false;
  size_t n = view.root.size();
  return ::strncmp(path, view.root.c_str(), n) == 0 && (path[n] == '/' || path[n] == '\0');
}

std::shared_ptr<const FolderNames> NamesOf(View& view, const std::string& folder) {
  struct stat st {};
  if (::fstatat(AT_FDCWD, folder.c_str(), &st, 0) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  auto hit = view.folders.find(folder);
  if (hit != view.folders.end() && hit->second.dev == st.st_dev && hit->second.ino == st.st_ino &&
      hit->second.mtime.tv_sec == st.st_mtim.tv_sec &&
      hit->second.mtime.tv_nsec == st.st_mtim.tv_nsec)
    return hit->second.names;
  static auto real_readdir = Real<dirent64* (*)(DIR*)>("readdir64");
  static auto real_closedir = Real<int (*)(DIR*)>("closedir");
  int fd = ::openat(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (dir == nullptr) {
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  auto names = std::make_shared<FolderNames>();
  while (const dirent64* entry = real_readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    names->Add(name, entry->d_type);
  }
  real_closedir(dir);
  names->Finish();
  if (st.st_mtim.tv_sec + kRacySeconds <= ::time(nullptr))
    view.folders[folder] = {st.st_dev, st.st_ino, st.st_mtim, names};
  else
    view.folders.erase(folder);
  return names;
}

// `path` with every DOS name under the run's folder replaced by its host
// name; the path itself when it lies elsewhere.
std::string ToHost(View& view, const char* path) {
  std::string out = view.root;
  const char* rest = path + view.root.size();
  bool found = true;
  while (*rest != '\0') {
    while (*rest == '/') ++rest;
    const char* end = rest;
    while (*end != '\0' && *end != '/') ++end;
    std::string part(rest, end);
    rest = end;
    if (part.empty()) {
      out += '/';
      break;
    }
    if (found && part != "." && part != "..") {
      std::shared_ptr<const FolderNames> names = NamesOf(view, out);
      int at = names ? LookUpName(*names, part) : -1;
      if (at >= 0)
        part = std::string(names->HostName(static_cast<size_t>(at)));
      else
        found = false;
    }
    out += '/' + part;
  }
  return out;
}

// Runs `call` on the host path of `path` (guarded against the wrapped calls
// this library makes itself).
template <typename Call>
auto OnHostPath(const char* path, Call call) {
  View& view = TheView();
  if (!Under(view, path)) return call(path);
  std::string host;
  {
    std::lock_guard<std::mutex> held(view.lock);
    host = ToHost(view, path);
  }
  return call(host.c_str());
}

// How a call changes the name it is given, for the read-only rule.
enum class Change {
  kRead,    // nothing changes
  kWrite,   // an existing file written, or a new one made
  kCreate,  // a new name made (a folder)
  kRemove,  // the name removed
  kMove,    // the name renamed, or another renamed to it
};

bool ReadOnlyFolderOf(const char* host_path) {
  std::string folder(host_path);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  size_t slash = folder.rfind('/');
  folder = slash == 0 ? "/" : folder.substr(0, slash == std::string::npos ? 0 : slash);
  struct stat st {};
  return !folder.empty() && ::fstatat(AT_FDCWD, folder.c_str(), &st, 0) == 0 &&
         S_ISDIR(st.st_mode) && IsReadOnly(st);
}

// True when the read-only rule forbids `change` at the host path `path`
// (errno is then EACCES). fstatat, which DOSBox does not call, is not
// wrapped here.
bool Forbidden(const char* path, Change change) {
  if (change == Change::kRead) return false;
  struct stat st {};
  const bool exists = ::fstatat(AT_FDCWD, path, &st, 0) == 0;
  bool forbidden = false;
  if (exists && S_ISREG(st.st_mode) && IsReadOnly(st))
    forbidden = change == Change::kWrite || change == Change::kRemove;
  if ((!exists || change != Change::kWrite) && ReadOnlyFolderOf(path)) forbidden = true;
  if (forbidden) errno = EACCES;
  return forbidden;
}

// Runs `call` on the host path of `path` unless the read-only rule forbids
// `change` there; `refused` is what the call returns then.
template <typename Call, typename Result>
Result ChangeOnHostPath(const char* path, Change change, Result refused, Call call) {
  return OnHostPath(path, [&](const char* p) {
    return Under(TheView(), p) && Forbidden(p, change) ? refused : call(p);
  });
}

Change OpenChange(int flags) {
  return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0 ? Change::kWrite : Change::kRead;
}

Change OpenChange(const char* how) {
  return how != nullptr && ::strpbrk(how, "wa+") != nullptr ? Change::kWrite : Change::kRead;
}

using OpenCall = int (*)(const char*, int, ...);

// open and open64: the mode is there only when a file may be created.
int OpenOnHost(OpenCall real, const char* path, int flags, va_list args) {
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(args, mode_t) : 0;
  return ChangeOnHostPath(path, OpenChange(flags), -1,
                          [&](const char* p) { return real(p, flags, mode); });
}

// Loaded: the mark on the spare drive that lets the run's batch file start
// the program.
__attribute__((constructor)) void MarkLoaded() {
  const char* root = ::getenv("QX_DOSBOX_VIEW");
  if (root == nullptr || *root == '\0') return;
  std::string mark = std::string(root) + "/spare/VIEW.OK";
  int fd = ::openat(AT_FDCWD, mark.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

}  // namespace

extern "C" {

int access(const char* path, int mode) {
  static auto real = Real<int (*)(const char*, int)>("access");
  return OnHostPath(path, [&](const char* p) { return real(p, mode); });
}

FILE* fopen64(const char* path, const char* how) {
  static auto real = Real<FILE* (*)(const char*, const char*)>("fopen64");
  return ChangeOnHostPath(path, OpenChange(how), static_cast<FILE*>(nullptr),
                          [&](const char* p) { return real(p, how); });
}

FILE* fopen(const char* path, const char* how) {
  static auto real = Real<FILE* (*)(const char*, const char*)>("fopen");
  return ChangeOnHostPath(path, OpenChange(how), static_cast<FILE*>(nullptr),
                          [&](const char* p) { return real(p, how); });
}

int open64(const char* path, int flags, ...) {
  static auto real = Real<OpenCall>("open64");
  va_list args;
  va_start(args, flags);
  int fd = OpenOnHost(real, path, flags, args);
  va_end(args);
  return fd;
}

int open(const char* path, int flags, ...) {
  static auto real = Real<OpenCall>("open");
  va_list args;
  va_start(args, flags);
  int fd = OpenOnHost(real, path, flags, args);
  va_end(args);
  return fd;
}

int stat64(const char* path, struct stat64* st) {
  static auto real = Real<int (*)(const char*, struct stat64*)>("stat64");
  return OnHostPath(path, [&](const char* p) { return real(p, st); });
}

int stat(const char* path, struct stat* st) {
  static auto real = Real<int (*)(const char*, struct stat*)>("stat");
  return OnHostPath(path, [&](const char* p) { return real(p, st); });
}

int lstat64(const char* path, struct stat64* st) {
  static auto real = Real<int (*)(const char*, struct stat64*)>("lstat64");
  return OnHostPath(path, [&](const char* p) { return real(p, st); });
}

int lstat(const char* path, struct stat* st) {
  static auto real = Real<int (*)(const char*, struct stat*)>("lstat");
  return OnHostPath(path, [&](const char* p) { return real(p, st); });
}

int mkdir(const char* path, mode_t mode) {
  static auto real = Real<int (*)(const char*, mode_t)>("mkdir");
  return ChangeOnHostPath(path, Change::kCreate, -1, [&](const char* p) { return real(p, mode); });
}

int rmdir(const char* path) {
  static auto real = Real<int (*)(const char*)>("rmdir");
  return ChangeOnHostPath(path, Change::kRemove, -1, [&](const char* p) { return real(p); });
}

int unlink(const char* path) {
  static auto real = Real<int (*)(const char*)>("unlink");
  return ChangeOnHostPath(path, Change::kRemove, -1, [&](const char* p) { return real(p); });
}

int rename(const char* from, const char* to) {
  static auto real = Real<int (*)(const char*, const char*)>("rename");
  return ChangeOnHostPath(from, Change::kMove, -1, [&](const char* f) {
    return ChangeOnHostPath(to, Change::kMove, -1, [&](const char* t) { return real(f, t); });
  });
}

char* realpath(const char* path, char* resolved) {
  static auto real = Real<char* (*)(const char*, char*)>("realpath");
  return OnHostPath(path, [&](const char* p) { return real(p, resolved); });
}

DIR* opendir(const char* path) {
  static auto real = Real<DIR* (*)(const char*)>("opendir");
  View& view = TheView();
  if (!Under(view, path)) return real(path);
  std::string host;
  {
    std::lock_guard<std::mutex> held(view.lock);
    host = ToHost(view, path);
  }
  DIR* dir = real(host.c_str());
  if (dir != nullptr) {
    std::lock_guard<std::mutex> held(view.lock);
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    view.listings[dir] = host;
  }
  return dir;
}

// An entry of a listing DOSBox reads under the run's folder, with qx's DOS
// name in place of the host name.
dirent64* readdir64(DIR* dir) {
  static auto real = Real<dirent64* (*)(DIR*)>("readdir64");
  dirent64* entry = real(dir);
  if (entry == nullptr) return entry;
  View& view = TheView();
  std::lock_guard<std::mutex> held(view.lock);
  auto listing = view.listings.find(dir);
  const char* name = entry->d_name;
  if (listing == view.listings.end() ||
      (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))))
    return entry;
  std::shared_ptr<const FolderNames> names = NamesOf(view, listing->second);
  int at = names ? FindHostName(*names, name) : -1;
  if (at < 0) return entry;
  std::string_view dos = names->DosNameAt(static_cast<size_t>(at));
  std::unique_ptr<char[]>& buffer = view.entries[dir];
  if (!buffer) buffer = std::make_unique<char[]>(sizeof(dirent64));
  auto* shown = reinterpret_cast<dirent64*>(buffer.get());
  ::memcpy(shown, entry, offsetof(dirent64, d_name));
  ::memcpy(shown->d_name, dos.data(), dos.size());
  shown->d_name[dos.size()] = '\0';
  return shown;
}

struct dirent* readdir(DIR* dir) {
  static_assert(sizeof(struct dirent) == sizeof(dirent64), "readdir and readdir64 differ");
  return reinterpret_cast<struct dirent*>(readdir64(dir));
}

int closedir(DIR* dir) {
  static auto real = Real<int (*)(DIR*)>("closedir");
  {
    View& view = TheView();
    std::lock_guard<std::mutex> held(view.lock);
    view.listings.erase(dir);
    view.entries.erase(dir);
  }
  return real(dir);
}

}  // extern "C"
