// Drive letters over host folders, DOS names for host names, and the DOS
// find-first / find-next services.
//
// Each mapped drive is a canonical host folder. A DOS path is resolved one
// component at a time against the names of the host folder it stands in: a
// component names an entry by its host name (exactly, or in any case) or by
// the DOS name MakeDosNames gives it among its neighbours. The names of a
// folder are kept in a small cache checked against the folder's identity and
// modification time, so a resolution costs one stat per component once the
// folders are known. A listing taken within two seconds of the folder's last
// change is not trusted later (a change in the same clock tick would leave the
// time unchanged) and is read again on the next use.
#include "host/dos_drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_map>

#include "host/process.h"

namespace {

constexpr int kDriveCount = 26;
constexpr int kDriveC = 2;
constexpr size_t kFolderCacheLimit = 256;
constexpr time_t kRacySeconds = 2;

// The names of one host folder: host names in byte order, and the DOS name of
// each at the same index.
struct FolderNames {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime = {};
  bool racy = true;
  std::vector<std::string> host;
  std::vector<std::string> dos;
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
  std::unordered_map<std::string, FolderNames> folders;
  // The DOS default transfer area lies in the program segment prefix; ours is
  // a block of the same size.
  uint8_t default_area[128] = {};
  uint8_t* area = default_area;
  // The one search under way: its id (also kept in the find data) and the
  // entries it found, taken when it started.
  uint32_t search_id = 0;
  std::vector<DosDirEntry> found;
} g_drives;

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperText(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = Upper(c);
  return upper;
}

bool EqualsCaseBlind(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasWildcards(std::string_view name) { return name.find_first_of("*?") != name.npos; }

// Characters a DOS 8.3 name may hold. Bytes from 128 on are left out: their
// meaning depends on a code page the host's names do not share.
bool IsDosNameChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

std::string JoinHost(const std::string& folder, const std::vector<std::string>& parts) {
  std::string path = folder;
  for (const std::string& part : parts) {
    if (path.empty() || path.back() != '/') path += '/';
    path += part;
  }
  return path;
}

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

bool IsMapped(int drive) {
  return drive >= 0 && drive < kDriveCount && !g_drives.drives[drive].folder.empty();
}

bool IsFolder(const std::string& host_path) {
  struct stat st;
  return ::stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The alias base of a host name that does not fit 8.3: its usable characters
// before the last dot (leading dots do not start an extension), upper-cased,
// and the first three usable ones after it.
void AliasParts(std::string_view name, std::string* base, std::string* ext) {
  size_t lead = 0;
  while (lead < name.size() && name[lead] == '.') ++lead;
  std::string_view rest = name.substr(lead);
  size_t dot = rest.rfind('.');
  std::string_view stem = dot == rest.npos ? rest : rest.substr(0, dot);
  std::string_view tail = dot == rest.npos ? std::string_view() : rest.substr(dot + 1);
  base->clear();
  ext->clear();
  for (char c : stem)
    if (IsDosNameChar(c)) *base += Upper(c);
  for (char c : tail)
    if (IsDosNameChar(c) && ext->size() < 3) *ext += Upper(c);
  if (base->empty()) *base = "_";
}

// DOS names for host names already in byte order.
std::vector<std::string> DosNamesInOrder(const std::vector<std::string>& sorted) {
  std::vector<std::string> names(sorted.size());
  std::unordered_map<std::string, bool> taken;
  taken.reserve(sorted.size() * 2);
  std::vector<size_t> need_alias;
  // Names that fit 8.3 come first, so an alias never takes a plain name's
  // place; of two that differ only in case the first in byte order wins.
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (FitsEightThree(sorted[i])) {
      std::string upper = UpperText(sorted[i]);
      if (taken.emplace(upper, true).second) {
        names[i] = std::move(upper);
        continue;
      }
    }
    need_alias.push_back(i);
  }
  std::unordered_map<std::string, int> next_number;
  for (size_t i : need_alias) {
    std::string base, ext;
    AliasParts(sorted[i], &base, &ext);
    std::string key = base.substr(0, 6) + "." + ext;
    int& n = next_number.try_emplace(key, 1).first->second;
    for (;; ++n) {
      std::string number = "~" + std::to_string(n);
      std::string alias = base.substr(0, 8 - number.size()).substr(0, 6) + number;
      if (!ext.empty()) alias += "." + ext;
      if (taken.emplace(alias, true).second) {
        names[i] = std::move(alias);
        ++n;
        break;
      }
    }
  }
  return names;
}

// The names of a host folder, from the cache when the folder has not changed.
// nullptr when it cannot be read as a folder.
const FolderNames* GetFolderNames(const std::string& host_folder) {
  struct stat st;
  if (::stat(host_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  auto hit = g_drives.folders.find(host_folder);
  if (hit != g_drives.folders.end()) {
    const FolderNames& names = hit->second;
    if (!names.racy && names.dev == st.st_dev && names.ino == st.st_ino &&
        names.mtime.tv_sec == st.st_mtim.tv_sec && names.mtime.tv_nsec == st.st_mtim.tv_nsec)
      return &names;
  }
  DIR* dir = ::opendir(host_folder.c_str());
  if (dir == nullptr) return nullptr;
  FolderNames names;
  names.dev = st.st_dev;
  names.ino = st.st_ino;
  names.mtime = st.st_mtim;
  names.racy = st.st_mtim.tv_sec + kRacySeconds > std::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.host.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  std::sort(names.host.begin(), names.host.end());
  names.dos = DosNamesInOrder(names.host);
  if (hit == g_drives.folders.end() && g_drives.folders.size() >= kFolderCacheLimit)
    g_drives.folders.clear();
  FolderNames& slot = g_drives.folders[host_folder];
  slot = std::move(names);
  return &slot;
}

// The index of the entry that `name` names: its exact host name, else its DOS
// name in any case, else its host name in any case (the first in byte order).
// -1 when none.
int LookUp(const FolderNames& names, std::string_view name) {
  auto exact = std::lower_bound(names.host.begin(), names.host.end(), name);
  if (exact != names.host.end() && *exact == name)
    return static_cast<int>(exact - names.host.begin());
  for (size_t i = 0; i < names.dos.size(); ++i)
    if (EqualsCaseBlind(names.dos[i], name)) return static_cast<int>(i);
  for (size_t i = 0; i < names.host.size(); ++i)
    if (EqualsCaseBlind(names.host[i], name)) return static_cast<int>(i);
  return -1;
}

// The DOS name a new entry `name` would get in `names`' folder.
std::string DosNameOfNew(const FolderNames& names, const std::string& name) {
  std::vector<std::string> with_new = names.host;
  with_new.insert(std::upper_bound(with_new.begin(), with_new.end(), name), name);
  std::vector<std::string> dos = DosNamesInOrder(with_new);
  for (size_t i = 0; i < with_new.size(); ++i)
    if (with_new[i] == name) return dos[i];
  return UpperText(name);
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
    char letter = Upper(rest[0]);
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
    const FolderNames* names = GetFolderNames(JoinHost(d.folder, walk->host_parts));
    if (names == nullptr) return DosError::kPathNotFound;
    int index = LookUp(*names, part);
    if (index >= 0) {
      walk->host_parts.push_back(names->host[index]);
      walk->dos_parts.push_back(names->dos[index]);
    } else {
      walk->exists = false;
      std::string name(part);
      walk->dos_parts.push_back(DosNameOfNew(*names, name));
      walk->host_parts.push_back(std::move(name));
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
    const FolderNames* names = GetFolderNames(JoinHost(folder, walk->host_parts));
    if (names == nullptr) return DosError::kPathNotFound;
    auto found = std::lower_bound(names->host.begin(), names->host.end(), part);
    if (found == names->host.end() || *found != part) return DosError::kPathNotFound;
    walk->dos_parts.push_back(names->dos[found - names->host.begin()]);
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

uint16_t PackTime(const tm& t) {
  return static_cast<uint16_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
}

uint16_t PackDate(const tm& t) {
  return static_cast<uint16_t>((t.tm_year + 1900 - 1980) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
}

// DOS dates run from 1980 to 2107; a host time outside is held at the nearest end.
void DosTimeDate(time_t when, uint16_t* time, uint16_t* date) {
  tm t = {};
  if (::localtime_r(&when, &t) == nullptr || t.tm_year < 80) {
    *time = 0;
    *date = 1 << 5 | 1;
    return;
  }
  if (t.tm_year > 207) {
    *time = 23 << 11 | 59 << 5 | 29;
    *date = 127 << 9 | 12 << 5 | 31;
    return;
  }
  *time = PackTime(t);
  *date = PackDate(t);
}

// The entries of a host folder as DOS sees them, ascending by DOS name.
DosError ListHostFolder(const std::string& host_folder, std::vector<DosDirEntry>* out) {
  out->clear();
  const FolderNames* names = GetFolderNames(host_folder);
  if (names == nullptr) return DosError::kPathNotFound;
  std::string prefix = host_folder.back() == '/' ? host_folder : host_folder + "/";
  // Each entry is looked up in the open folder, not by its whole path: a
  // folder of many programs is listed at every start.
  int folder = ::open(host_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (size_t i = 0; i < names->host.size(); ++i) {
    struct stat st;
    int got = folder >= 0 ? ::fstatat(folder, names->host[i].c_str(), &st, 0)
                          : ::stat((prefix + names->host[i]).c_str(), &st);
    if (got != 0) continue;  // a dangling link
    DosDirEntry entry;
    if (S_ISDIR(st.st_mode)) {
      entry.attr = kAttrDirectory;
    } else if (S_ISREG(st.st_mode)) {
      entry.attr = kAttrArchive;
      if ((st.st_mode & S_IWUSR) == 0) entry.attr |= kAttrReadOnly;
      entry.size = st.st_size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(st.st_size);
    } else {
      continue;  // sockets, pipes and devices are nothing DOS can hold
    }
    if (names->host[i][0] == '.') entry.attr |= kAttrHidden;
    DosTimeDate(st.st_mtim.tv_sec, &entry.time, &entry.date);
    entry.dos_name = names->dos[i];
    entry.host_name = names->host[i];
    out->push_back(std::move(entry));
  }
  if (folder >= 0) ::close(folder);
  std::sort(out->begin(), out->end(),
            [](const DosDirEntry& a, const DosDirEntry& b) { return a.dos_name < b.dos_name; });
  return DosError::kNone;
}

void PutLittleEndian(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLittleEndian(const uint8_t* at, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(at[i]) << (8 * i);
  return value;
}

// Find data: bytes 0-3 the search id, 4-7 the index of the next entry; then
// the entry at 21 (attribute), 22 (time), 24 (date), 26 (size), 30 (name).
void WriteFindData(uint8_t* area, uint32_t id, uint32_t next, const DosDirEntry& entry) {
  std::memset(area, 0, kFindDataSize);
  PutLittleEndian(area, id, 4);
  PutLittleEndian(area + 4, next, 4);
  area[21] = entry.attr;
  PutLittleEndian(area + 22, entry.time, 2);
  PutLittleEndian(area + 24, entry.date, 2);
  PutLittleEndian(area + 26, entry.size, 4);
  size_t length = std::min<size_t>(entry.dos_name.size(), 12);
  std::memcpy(area + 30, entry.dos_name.data(), length);
}

uint8_t* CurrentArea() {
  return g_drives.area != nullptr ? g_drives.area : g_drives.default_area;
}

}  // namespace

DosError InitDrives() {
  for (Drive& drive : g_drives.drives) drive = Drive();
  g_drives.folders.clear();
  g_drives.found.clear();
  ++g_drives.search_id;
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

DosError ListDosDirectory(std::string_view dos_dir, std::vector<DosDirEntry>* out) {
  out->clear();
  ResolvedPath folder;
  DosError error = ResolveDosPath(dos_dir, &folder);
  if (error == DosError::kBadFileName) return DosError::kPathNotFound;
  if (error != DosError::kNone) return error;
  if (!folder.exists) return DosError::kPathNotFound;
  return ListHostFolder(folder.host_path, out);
}

std::vector<std::string> MakeDosNames(const std::vector<std::string>& host_names) {
  std::vector<size_t> order(host_names.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return host_names[a] < host_names[b]; });
  std::vector<std::string> sorted;
  sorted.reserve(order.size());
  for (size_t i : order) sorted.push_back(host_names[i]);
  std::vector<std::string> dos = DosNamesInOrder(sorted);
  std::vector<std::string> result(host_names.size());
  for (size_t i = 0; i < order.size(); ++i) result[order[i]] = std::move(dos[i]);
  return result;
}

bool FitsEightThree(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == name.npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != name.npos && ext.empty()) return false;
  for (char c : base)
    if (!IsDosNameChar(c)) return false;
  for (char c : ext)
    if (!IsDosNameChar(c)) return false;
  return true;
}

namespace {

// A name or pattern in the 11-character form DOS compares: the base padded
// with blanks to 8, the extension to 3; "*" fills the rest of its part with
// "?", which matches any character, a blank too.
void ElevenCharacters(std::string_view name, char out[11]) {
  std::memset(out, ' ', 11);
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == name.npos ? std::string_view() : name.substr(dot + 1);
  auto fill = [](std::string_view part, char* to, size_t width) {
    for (size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        std::memset(to + i, '?', width - i);
        return;
      }
      to[i] = Upper(part[i]);
    }
  };
  fill(base, out, 8);
  fill(ext, out + 8, 3);
}

}  // namespace

bool MatchesDosPattern(std::string_view pattern, std::string_view dos_name) {
  char want[11], have[11];
  ElevenCharacters(pattern, want);
  ElevenCharacters(dos_name, have);
  for (int i = 0; i < 11; ++i)
    if (want[i] != '?' && want[i] != have[i]) return false;
  return true;
}

uint8_t* SetTransferArea(uint8_t* area) {
  uint8_t* old = CurrentArea();
  g_drives.area = area;
  return old;
}

uint8_t* TransferArea() { return CurrentArea(); }

int FindFirst(std::string_view dos_pattern, uint8_t attr_mask) {
  constexpr int kFileNotFound = 2, kPathNotFound = 3;
  // A new search ends the one before: its find data no longer continues.
  ++g_drives.search_id;
  g_drives.found.clear();
  size_t sep = dos_pattern.find_last_of("\\/");
  size_t drive_length = dos_pattern.size() >= 2 && dos_pattern[1] == ':' ? 2 : 0;
  std::string folder_path;
  std::string_view name;
  if (sep == dos_pattern.npos) {
    folder_path = std::string(dos_pattern.substr(0, drive_length)) + ".";
    name = dos_pattern.substr(drive_length);
  } else {
    folder_path = std::string(dos_pattern.substr(0, sep == drive_length ? sep + 1 : sep));
    name = dos_pattern.substr(sep + 1);
  }
  ResolvedPath folder;
  if (ResolveDosPath(folder_path, &folder) != DosError::kNone || !folder.exists ||
      !IsFolder(folder.host_path))
    return kPathNotFound;
  if (name.empty()) return kFileNotFound;
  std::vector<DosDirEntry> entries;
  if (ListHostFolder(folder.host_path, &entries) != DosError::kNone) return kPathNotFound;
  uint8_t allowed = attr_mask & (kAttrHidden | kAttrSystem | kAttrDirectory);
  std::string named;  // the host name a pattern without wildcards names
  if (!HasWildcards(name)) {
    const FolderNames* names = GetFolderNames(folder.host_path);
    int index = names == nullptr ? -1 : LookUp(*names, name);
    if (index < 0) return kFileNotFound;
    named = names->host[index];
  }
  for (DosDirEntry& entry : entries) {
    if ((entry.attr & (kAttrHidden | kAttrSystem | kAttrDirectory) & ~allowed) != 0) continue;
    bool match = named.empty() ? MatchesDosPattern(name, entry.dos_name) : entry.host_name == named;
    if (match) g_drives.found.push_back(std::move(entry));
  }
  if (g_drives.found.empty()) return kFileNotFound;
  WriteFindData(CurrentArea(), g_drives.search_id, 1, g_drives.found[0]);
  return 0;
}

int FindNext() {
  constexpr int kNoMoreFiles = 18;
  uint8_t* area = CurrentArea();
  uint32_t id = GetLittleEndian(area, 4);
  uint32_t next = GetLittleEndian(area + 4, 4);
  if (id == 0 || id != g_drives.search_id || next >= g_drives.found.size()) return kNoMoreFiles;
  WriteFindData(area, id, next + 1, g_drives.found[next]);
  return 0;
}
