// Drive letters over host folders, and DOS paths resolved to host paths.
//
// Each mapped drive is a canonical host folder. A DOS path is resolved one
// component at a time against the names of the host folder it stands in: a
// component names an entry by its host name (exactly, or in any case) or by
// the DOS name it gets among its neighbours. The names of a
// folder are kept in a small cache checked against the folder's identity and
// modification time, so a resolution costs one stat per component once the
// folders are known. A listing taken within two seconds of the folder's last
// change is not trusted later (a change in the same clock tick would leave the
// time unchanged) and is read again on the next use.
#include "host/dos_paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_map>

#include "host/dos_names.h"
#include "host/dos_search.h"
#include "host/process.h"

namespace {

constexpr int kDriveCount = 26;
constexpr int kDriveC = 2;
constexpr size_t kFolderCacheLimit = 256;
constexpr time_t kRacySeconds = 2;

// A folder's names as cached: what was seen of the folder when they were read.
struct CachedFolder {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime = {};
  bool racy = true;
  std::shared_ptr<const FolderNames> names;
};

struct Drive {
  std::string folder;                   // canonical host folder; "" when not mapped
  std::vector<std::string> host_parts;  // current directory, host names
  std::vector<std::string> dos_parts;   // current directory, DOS names
};

// A DOS path walked down to host names.
struct Walk {
  int drive = 0;
  std::vector<std::string> host_parts;
  std::vector<std::string> dos_parts;
  bool exists = true;
};

struct {
  Drive drives[kDriveCount];
  int current = kDriveC;
  std::unordered_map<std::string, CachedFolder> folders;
} g_drives;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string JoinHost(const std::string& folder, const std::vector<std::string>& parts) {
  std::string path = folder;
  for (const std::string& part : parts) {
    if (path.empty() || path.back() != '/') path += '/';
    path += part;
  }
  return path;
}

bool IsMapped(int drive) {
  return drive >= 0 && drive < kDriveCount && !g_drives.drives[drive].folder.empty();
}

bool IsFolder(const std::string& host_path) {
  struct stat st;
  return ::stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

size_t DosLengthAfterDrive(const std::vector<std::string>& parts) {
  size_t length = 1;  // the leading "\"
  for (size_t i = 0; i < parts.size(); ++i) length += parts[i].size() + (i > 0 ? 1 : 0);
  return length;
}

// Walks a DOS path down to host names. The last component need not exist.
DosError WalkDosPath(std::string_view dos_path, Walk* walk) {
  if (dos_path.empty()) return DosError::kBadFileName;
  if (dos_path.find('\0') != dos_path.npos) return DosError::kBadFileName;
  std::string_view rest = dos_path;
  int drive = g_drives.current;
  if (rest.size() >= 2 && rest[1] == ':') {
    char letter = UpperDos(rest[0]);
    if (letter < 'A' || letter > 'Z') return DosError::kBadFileName;
    drive = letter - 'A';
    rest.remove_prefix(2);
  }
  if (!IsMapped(drive)) return DosError::kPathNotFound;
  const Drive& d = g_drives.drives[drive];
  walk->drive = drive;
  walk->exists = true;
  if (!rest.empty() && IsSeparator(rest[0])) {
    walk->host_parts.clear();
    walk->dos_parts.clear();
    rest.remove_prefix(1);
  } else {
    walk->host_parts = d.host_parts;
    walk->dos_parts = d.dos_parts;
  }
  // Split into components; a trailing separator is allowed, an empty
  // component elsewhere is not.
  std::vector<std::string_view> parts;
  while (!rest.empty()) {
    size_t sep = 0;
    while (sep < rest.size() && !IsSeparator(rest[sep])) ++sep;
    std::string_view part = rest.substr(0, sep);
    if (part.empty()) return DosError::kBadFileName;
    if (HasWildcards(part)) return DosError::kBadFileName;
    parts.push_back(part);
    rest.remove_prefix(sep < rest.size() ? sep + 1 : sep);
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string_view part = parts[i];
    if (!walk->exists) return DosError::kPathNotFound;
    if (part == ".") continue;
    if (part == "..") {
      if (!walk->host_parts.empty()) {
        walk->host_parts.pop_back();
        walk->dos_parts.pop_back();
      }
      continue;
    }
    const FolderNames* names = NamesOfFolder(JoinHost(d.folder, walk->host_parts));
    if (names == nullptr) return DosError::kPathNotFound;
    int index = LookUpName(*names, part);
    if (index >= 0) {
      walk->host_parts.emplace_back(names->HostName(index));
      walk->dos_parts.emplace_back(names->DosNameAt(index));
    } else {
      // A name made anew is the one DOS would make: cut to 8.3.
      std::string made = CutToEightThree(part);
      walk->exists = false;
      walk->dos_parts.push_back(DosNameOfNew(*names, made));
      walk->host_parts.push_back(std::move(made));
    }
  }
  if (DosLengthAfterDrive(walk->dos_parts) > kMaxDosPath) return DosError::kPathTooLong;
  return DosError::kNone;
}

// Maps a canonical absolute host path onto the deepest drive holding it.
DosError MapHostPath(const std::string& path, Walk* walk) {
  int best = -1;
  for (int drive = 0; drive < kDriveCount; ++drive) {
    const std::string& folder = g_drives.drives[drive].folder;
    if (folder.empty()) continue;
    bool holds = folder == "/" || path == folder ||
                 (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                  path[folder.size()] == '/');
    if (holds && (best < 0 || folder.size() > g_drives.drives[best].folder.size())) best = drive;
  }
  if (best < 0) return DosError::kPathNotFound;
  walk->drive = best;
  walk->host_parts.clear();
  walk->dos_parts.clear();
  walk->exists = true;
  const std::string& folder = g_drives.drives[best].folder;
  size_t at = folder == "/" ? 0 : folder.size();
  while (at < path.size()) {
    while (at < path.size() && path[at] == '/') ++at;
    size_t end = path.find('/', at);
    if (end == path.npos) end = path.size();
    if (end == at) break;
    std::string part = path.substr(at, end - at);
    at = end;
    const FolderNames* names = NamesOfFolder(JoinHost(folder, walk->host_parts));
    if (names == nullptr) return DosError::kPathNotFound;
    int found = FindHostName(*names, part);
    if (found < 0) return DosError::kPathNotFound;
    walk->dos_parts.emplace_back(names->DosNameAt(found));
    walk->host_parts.push_back(std::move(part));
  }
  return DosError::kNone;
}

// The canonical form of a host path, "" when it does not exist.
std::string RealPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string result = real;
  std::free(real);
  return result;
}

// The path with "." and ".." and repeated "/" taken out, made absolute.
std::string LexicalPath(std::string_view path) {
  std::string absolute;
  if (path.empty() || path[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return {};
    absolute = cwd;
    absolute += '/';
  }
  absolute += path;
  std::vector<std::string> parts;
  size_t at = 0;
  while (at < absolute.size()) {
    size_t end = absolute.find('/', at);
    if (end == absolute.npos) end = absolute.size();
    std::string part = absolute.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(std::move(part));
  }
  return JoinHost("/", parts);
}

}  // namespace

std::string JoinDos(int drive, const std::vector<std::string>& parts) {
  std::string path;
  path += static_cast<char>('A' + drive);
  path += ":\\";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) path += '\\';
    path += parts[i];
  }
  return path;
}


std::shared_ptr<const FolderNames> SharedNamesOfFolder(const std::string& host_folder) {
  struct stat st;
  if (::stat(host_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  auto hit = g_drives.folders.find(host_folder);
  if (hit != g_drives.folders.end()) {
    const CachedFolder& cached = hit->second;
    if (!cached.racy && cached.dev == st.st_dev && cached.ino == st.st_ino &&
        cached.mtime.tv_sec == st.st_mtim.tv_sec && cached.mtime.tv_nsec == st.st_mtim.tv_nsec)
      return cached.names;
  }
  DIR* dir = ::opendir(host_folder.c_str());
  if (dir == nullptr) return nullptr;
  CachedFolder cached;
  cached.dev = st.st_dev;
  cached.ino = st.st_ino;
  cached.mtime = st.st_mtim;
  cached.racy = st.st_mtim.tv_sec + kRacySeconds > std::time(nullptr);
  auto names = std::make_shared<FolderNames>();
  // The listing's type of each entry is kept: a search needs no stat to
  // know an entry it will not return.
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    names->Add(name, entry->d_type);
  }
  ::closedir(dir);
  names->Finish();
  cached.names = std::move(names);
  if (hit == g_drives.folders.end() && g_drives.folders.size() >= kFolderCacheLimit)
    g_drives.folders.clear();
  CachedFolder& slot = g_drives.folders[host_folder];
  slot = std::move(cached);
  return slot.names;
}

const FolderNames* NamesOfFolder(const std::string& host_folder) {
  return SharedNamesOfFolder(host_folder).get();
}

DosError InitDrives() {
  for (Drive& drive : g_drives.drives) drive = Drive();
  g_drives.folders.clear();
  EndDirectorySearch();
  bool any_set = false;
  for (int drive = 0; drive < kDriveCount; ++drive) {
    std::string name = "QX_DRIVE_";
    name += static_cast<char>('A' + drive);
    std::string value = GetEnvironment(name);
    if (value.empty()) continue;
    any_set = true;
    // A folder that is missing leaves the letter without a drive.
    std::string real = RealPath(value);
    if (!real.empty() && IsFolder(real)) g_drives.drives[drive].folder = real;
  }
  if (!any_set) g_drives.drives[kDriveC].folder = "/";

  g_drives.current = kDriveC;
  for (int drive = 0; drive < kDriveCount; ++drive) {
    if (IsMapped(drive)) {
      g_drives.current = drive;
      break;
    }
  }
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return DosError::kNone;
  Walk walk;
  if (MapHostPath(cwd, &walk) != DosError::kNone) return DosError::kNone;
  g_drives.current = walk.drive;
  if (DosLengthAfterDrive(walk.dos_parts) > kMaxDosPath) return DosError::kPathTooLong;
  Drive& drive = g_drives.drives[walk.drive];
  drive.host_parts = std::move(walk.host_parts);
  drive.dos_parts = std::move(walk.dos_parts);
  return DosError::kNone;
}

std::string DriveFolder(int drive) { return IsMapped(drive) ? g_drives.drives[drive].folder : ""; }

int CurrentDrive() { return g_drives.current; }

void SelectDriveNumber(int drive) {
  if (IsMapped(drive)) g_drives.current = drive;
}

std::string CurrentDirectory(int drive) {
  if (!IsMapped(drive)) return {};
  std::string path;
  for (const std::string& part : g_drives.drives[drive].dos_parts) {
    if (!path.empty()) path += '\\';
    path += part;
  }
  return path;
}

std::string CurrentDosPath(int drive) {
  return IsMapped(drive) ? JoinDos(drive, g_drives.drives[drive].dos_parts) : std::string();
}

DosError ChangeDirectory(std::string_view dos_path) {
  Walk walk;
  DosError error = WalkDosPath(dos_path, &walk);
  if (error == DosError::kBadFileName) return DosError::kPathNotFound;
  if (error != DosError::kNone) return error;
  Drive& drive = g_drives.drives[walk.drive];
  if (!walk.exists || !IsFolder(JoinHost(drive.folder, walk.host_parts)))
    return DosError::kPathNotFound;
  drive.host_parts = std::move(walk.host_parts);
  drive.dos_parts = std::move(walk.dos_parts);
  return DosError::kNone;
}

DosError ResolveDosPath(std::string_view dos_path, ResolvedPath* out) {
  Walk walk;
  DosError error = WalkDosPath(dos_path, &walk);
  if (error != DosError::kNone) return error;
  out->drive = walk.drive;
  out->dos_path = JoinDos(walk.drive, walk.dos_parts);
  out->host_path = JoinHost(g_drives.drives[walk.drive].folder, walk.host_parts);
  out->exists = walk.exists;
  return DosError::kNone;
}

DosError HostToDosPath(std::string_view host_path, std::string* dos_path) {
  Walk walk;
  std::string real = RealPath(std::string(host_path));
  DosError error = real.empty() ? DosError::kPathNotFound : MapHostPath(real, &walk);
  if (error != DosError::kNone) {
    // Reached through a link from inside a drive: map the path as written.
    std::string lexical = LexicalPath(host_path);
    if (lexical.empty() || RealPath(lexical).empty()) return DosError::kPathNotFound;
    error = MapHostPath(lexical, &walk);
    if (error != DosError::kNone) return error;
  }
  if (DosLengthAfterDrive(walk.dos_parts) > kMaxDosPath) return DosError::kPathTooLong;
  *dos_path = JoinDos(walk.drive, walk.dos_parts);
  return DosError::kNone;
}


NameAndFolder SplitAtName(std::string_view path) {
  size_t cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos && path.size() >= 2 && path[1] == ':') cut = 1;
  if (cut == std::string_view::npos) return {std::string_view(), path};
  return {path.substr(0, cut + 1), path.substr(cut + 1)};
}

std::string FolderToList(std::string_view folder) {
  if (folder.empty()) return ".";
  if (folder.back() == ':') return std::string(folder) + ".";
  if (folder.size() > 1 && IsSeparator(folder.back()) && folder[folder.size() - 2] != ':')
    return std::string(folder.substr(0, folder.size() - 1));
  return std::string(folder);
}

SplitDosPath SplitLastComponent(std::string_view dos_path) {
  NameAndFolder split = SplitAtName(dos_path);
  return {FolderToList(split.folder), std::string(split.name)};
}

std::string HostFolderOf(const std::string& host_path) {
  size_t slash = host_path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : host_path.substr(0, slash);
}
