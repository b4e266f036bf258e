// A folder's entries as DOS sees them, and the DOS find-first / find-next
// services. A search takes the matching entries when it starts; its find
// data carries the search's id and the next entry's index, so a find data
// block of an earlier search no longer continues.
#include "host/dos_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>

#include "host/dos_names.h"
#include "host/dos_paths.h"

namespace {

struct {
  // The DOS default transfer area lies in the program segment prefix; ours is
  // a block of the same size.
  uint8_t default_area[128] = {};
  uint8_t* area = default_area;
  // The one search under way: its id (also kept in the find data) and the
  // entries it found, taken when it started.
  uint32_t search_id = 0;
  std::vector<DosDirEntry> found;
} g_search;

bool IsFolder(const std::string& host_path) {
  struct stat st;
  return ::stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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
  const FolderNames* names = NamesOfFolder(host_folder);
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
// the entry where kFind*At say.
void WriteFindData(uint8_t* area, uint32_t id, uint32_t next, const DosDirEntry& entry) {
  std::memset(area, 0, kFindDataSize);
  PutLittleEndian(area, id, 4);
  PutLittleEndian(area + 4, next, 4);
  area[kFindAttributeAt] = entry.attr;
  PutLittleEndian(area + kFindTimeAt, entry.time, 2);
  PutLittleEndian(area + kFindDateAt, entry.date, 2);
  PutLittleEndian(area + kFindSizeAt, entry.size, 4);
  size_t length = std::min<size_t>(entry.dos_name.size(), kFindNameMax);
  std::memcpy(area + kFindNameAt, entry.dos_name.data(), length);
}

uint8_t* CurrentArea() {
  return g_search.area != nullptr ? g_search.area : g_search.default_area;
}

}  // namespace

DosError ListDosDirectory(std::string_view dos_dir, std::vector<DosDirEntry>* out) {
  out->clear();
  ResolvedPath folder;
  DosError error = ResolveDosPath(dos_dir, &folder);
  if (error == DosError::kBadFileName) return DosError::kPathNotFound;
  if (error != DosError::kNone) return error;
  if (!folder.exists) return DosError::kPathNotFound;
  return ListHostFolder(folder.host_path, out);
}

void EndDirectorySearch() {
  ++g_search.search_id;
  g_search.found.clear();
}

uint8_t* SetTransferArea(uint8_t* area) {
  uint8_t* old = CurrentArea();
  g_search.area = area;
  return old;
}

uint8_t* TransferArea() { return CurrentArea(); }

int FindFirst(std::string_view dos_pattern, uint8_t attr_mask) {
  constexpr int kFileNotFound = 2, kPathNotFound = 3;
  // A new search ends the one before: its find data no longer continues.
  EndDirectorySearch();
  SplitDosPath split = SplitLastComponent(dos_pattern);
  const std::string& folder_path = split.folder;
  std::string_view name = split.name;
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
    const FolderNames* names = NamesOfFolder(folder.host_path);
    int index = names == nullptr ? -1 : LookUpName(*names, name);
    if (index < 0) return kFileNotFound;
    named = names->host[index];
  }
  for (DosDirEntry& entry : entries) {
    if ((entry.attr & (kAttrHidden | kAttrSystem | kAttrDirectory) & ~allowed) != 0) continue;
    bool match = named.empty() ? MatchesDosPattern(name, entry.dos_name) : entry.host_name == named;
    if (match) g_search.found.push_back(std::move(entry));
  }
  if (g_search.found.empty()) return kFileNotFound;
  WriteFindData(CurrentArea(), g_search.search_id, 1, g_search.found[0]);
  return 0;
}

int FindNext() {
  constexpr int kNoMoreFiles = 18;
  uint8_t* area = CurrentArea();
  uint32_t id = GetLittleEndian(area, 4);
  uint32_t next = GetLittleEndian(area + 4, 4);
  if (id == 0 || id != g_search.search_id || next >= g_search.found.size()) return kNoMoreFiles;
  WriteFindData(area, id, next + 1, g_search.found[next]);
  return 0;
}
