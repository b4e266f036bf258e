// A folder's entries as DOS sees them, and the DOS find-first / find-next
// services. A search takes the names of the matching entries when it starts;
// its find data carries the search's id and the next entry's index, so a
// find data block of an earlier search no longer continues.
//
// A search costs what it returns, not what the folder holds: the entries are
// chosen by name and by the type the folder listing gives, put in DOS order
// a growing slice at a time as the search reaches them, and only an entry
// about to be returned is looked up for its attributes, size and time.
#include "host/dos_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <cstring>
#include <ctime>

#include "host/dos_files.h"
#include "host/dos_names.h"
#include "host/dos_paths.h"

namespace {

struct {
  // The DOS default transfer area lies in the program segment prefix; ours is
  // a block of the same size.
  uint8_t default_area[128] = {};
  uint8_t* area = default_area;
  // The one search under way: its id (also kept in the find data), the
  // names of its folder, the indices of the entries it may return, of which
  // the first `in_order` are in DOS order, the attributes it allows, and
  // its folder, open for the lookups.
  uint32_t search_id = 0;
  std::shared_ptr<const FolderNames> names;
  std::vector<uint32_t> found;
  size_t in_order = 0;
  uint8_t allowed = 0;
  int folder_fd = -1;
  std::string folder_path;
} g_search;

// The first slice put in order holds a screenful of names and more; each
// later one is as large as all before it, so a search read to its end puts
// the folder in order once, in a few passes.
constexpr size_t kFirstSlice = 256;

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

// What a found entry is, from the host's own record of it: false when DOS
// cannot hold it (sockets, pipes, devices).
bool DescribeEntry(const struct stat& st, std::string_view host_name, DosDirEntry* entry) {
  if (S_ISDIR(st.st_mode)) {
    entry->attr = kAttrDirectory;
    entry->size = 0;
  } else if (S_ISREG(st.st_mode)) {
    entry->attr = kAttrArchive;
    if (IsReadOnly(st)) entry->attr |= kAttrReadOnly;
    entry->size = st.st_size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(st.st_size);
  } else {
    return false;
  }
  if (host_name[0] == '.') entry->attr |= kAttrHidden;
  DosTimeDate(st.st_mtim.tv_sec, &entry->time, &entry->date);
  return true;
}

// The host's record of entry `i` of a folder, followed through links: false
// when there is none (a dangling link, an entry gone since the listing).
bool StatEntry(int folder_fd, const std::string& folder, const FolderNames& names, size_t i,
               struct stat* st) {
  if (folder_fd >= 0) return ::fstatat(folder_fd, names.HostCString(i), st, 0) == 0;
  std::string path = folder.back() == '/' ? folder : folder + "/";
  path += names.HostName(i);
  return ::stat(path.c_str(), st) == 0;
}

bool DosOrder(const FolderNames& names, uint32_t a, uint32_t b) {
  return std::memcmp(names.dos[a].text, names.dos[b].text, kDosNameMax) < 0;
}

// Whether the folder listing's type of entry `i` is all that a listing by
// name needs: a file or a folder, which is what a lookup would find.
bool TypeIsKnown(const FolderNames& names, size_t i) {
  return names.hosts[i].type == DT_REG || names.hosts[i].type == DT_DIR;
}

// The entries of a host folder as DOS sees them, ascending by DOS name; with
// `names_only`, as ListDosNames gives them.
DosError ListHostFolder(const std::string& host_folder, bool names_only,
                        std::vector<DosDirEntry>* out) {
  out->clear();
  std::shared_ptr<const FolderNames> names = SharedNamesOfFolder(host_folder);
  if (names == nullptr) return DosError::kPathNotFound;
  std::vector<uint32_t> order(names->size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return DosOrder(*names, a, b); });
  // Each entry is looked up in the open folder, not by its whole path.
  int folder = ::open(host_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (uint32_t i : order) {
    struct stat st;
    DosDirEntry entry;
    if (names_only && TypeIsKnown(*names, i)) {
      entry.attr = names->hosts[i].type == DT_DIR ? kAttrDirectory : 0;
      if (names->HostName(i)[0] == '.') entry.attr |= kAttrHidden;
    } else if (!StatEntry(folder, host_folder, *names, i, &st) ||
               !DescribeEntry(st, names->HostName(i), &entry)) {
      continue;
    } else if (names_only) {
      entry = DosDirEntry{{}, {}, static_cast<uint8_t>(entry.attr & (kAttrDirectory | kAttrHidden))};
    }
    entry.dos_name = names->DosNameAt(i);
    entry.host_name = names->HostName(i);
    out->push_back(std::move(entry));
  }
  if (folder >= 0) ::close(folder);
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
void WriteFindData(uint8_t* area, uint32_t id, uint32_t next, const DosDirEntry& entry,
                   std::string_view dos_name) {
  std::memset(area, 0, kFindDataSize);
  PutLittleEndian(area, id, 4);
  PutLittleEndian(area + 4, next, 4);
  area[kFindAttributeAt] = entry.attr;
  PutLittleEndian(area + kFindTimeAt, entry.time, 2);
  PutLittleEndian(area + kFindDateAt, entry.date, 2);
  PutLittleEndian(area + kFindSizeAt, entry.size, 4);
  size_t length = std::min<size_t>(dos_name.size(), kFindNameMax);
  std::memcpy(area + kFindNameAt, dos_name.data(), length);
}

// Puts the search's entries in DOS order up to position `at` at least.
void OrderFoundUpTo(size_t at) {
  std::vector<uint32_t>& found = g_search.found;
  const FolderNames& names = *g_search.names;
  auto before = [&](uint32_t a, uint32_t b) { return DosOrder(names, a, b); };
  while (g_search.in_order <= at && g_search.in_order < found.size()) {
    size_t from = g_search.in_order;
    size_t to = std::min(found.size(), from + std::max(kFirstSlice, from));
    auto first = found.begin() + static_cast<std::ptrdiff_t>(from);
    auto last = found.begin() + static_cast<std::ptrdiff_t>(to);
    if (last != found.end()) std::nth_element(first, last, found.end(), before);
    std::sort(first, last, before);
    g_search.in_order = to;
  }
}

// Writes the first entry of the search at position `at` or after that it can
// return (one that still exists and has an attribute it allows); false when
// there is none.
bool WriteEntryFrom(uint8_t* area, size_t at) {
  const FolderNames& names = *g_search.names;
  for (;; ++at) {
    OrderFoundUpTo(at);
    if (at >= g_search.found.size()) return false;
    uint32_t i = g_search.found[at];
    struct stat st;
    DosDirEntry entry;
    if (!StatEntry(g_search.folder_fd, g_search.folder_path, names, i, &st) ||
        !DescribeEntry(st, names.HostName(i), &entry))
      continue;
    if ((entry.attr & (kAttrHidden | kAttrSystem | kAttrDirectory) & ~g_search.allowed) != 0)
      continue;
    WriteFindData(area, g_search.search_id, static_cast<uint32_t>(at + 1), entry,
                  names.DosNameAt(i));
    return true;
  }
}

// Whether the folder's listing already rules entry `i` out: a folder the
// search does not allow, or something DOS cannot hold. Links and entries of
// unknown type are looked up when reached.
bool ListedTypeAllows(const FolderNames& names, size_t i) {
  switch (names.hosts[i].type) {
    case DT_DIR:
      return (g_search.allowed & kAttrDirectory) != 0;
    case DT_REG:
    case DT_LNK:
    case DT_UNKNOWN:
      return true;
    default:
      return false;
  }
}

uint8_t* CurrentArea() {
  return g_search.area != nullptr ? g_search.area : g_search.default_area;
}

}  // namespace

namespace {

DosError ListFolder(std::string_view dos_dir, bool names_only, std::vector<DosDirEntry>* out) {
  out->clear();
  ResolvedPath folder;
  DosError error = ResolveDosPath(dos_dir, &folder);
  if (error == DosError::kBadFileName) return DosError::kPathNotFound;
  if (error != DosError::kNone) return error;
  if (!folder.exists) return DosError::kPathNotFound;
  return ListHostFolder(folder.host_path, names_only, out);
}

}  // namespace

DosError ListDosDirectory(std::string_view dos_dir, std::vector<DosDirEntry>* out) {
  return ListFolder(dos_dir, false, out);
}

DosError ListDosNames(std::string_view dos_dir, std::vector<DosDirEntry>* out) {
  return ListFolder(dos_dir, true, out);
}

void EndDirectorySearch() {
  ++g_search.search_id;
  g_search.names = nullptr;
  g_search.found.clear();
  g_search.in_order = 0;
  if (g_search.folder_fd >= 0) ::close(g_search.folder_fd);
  g_search.folder_fd = -1;
  g_search.folder_path.clear();
}

uint8_t* SetTransferArea(uint8_t* area) {
  uint8_t* old = CurrentArea();
  g_search.area = area;
  return old;
}

uint8_t* TransferArea() { return CurrentArea(); }

int FindFirst(std::string_view dos_pattern, uint8_t attr_mask) {
  return FindFirst(dos_pattern, attr_mask, nullptr);
}

int FindFirst(std::string_view dos_pattern, uint8_t attr_mask, DosNameFilter accept) {
  constexpr int kFileNotFound = 2, kPathNotFound = 3;
  // A new search ends the one before: its find data no longer continues.
  EndDirectorySearch();
  SplitDosPath split = SplitLastComponent(dos_pattern);
  std::string_view name = split.name;
  ResolvedPath folder;
  if (ResolveDosPath(split.folder, &folder) != DosError::kNone || !folder.exists ||
      !IsFolder(folder.host_path))
    return kPathNotFound;
  if (name.empty()) return kFileNotFound;
  std::shared_ptr<const FolderNames> names = SharedNamesOfFolder(folder.host_path);
  if (names == nullptr) return kPathNotFound;
  g_search.allowed = attr_mask & (kAttrHidden | kAttrSystem | kAttrDirectory);
  // The entries it may return, by name and listed type; what each is, is
  // looked up only when the search reaches it.
  auto take = [&](size_t i) {
    if (names->HostName(i)[0] == '.' && (g_search.allowed & kAttrHidden) == 0) return;
    if (!ListedTypeAllows(*names, i)) return;
    if (accept != nullptr && !accept(names->DosNameAt(i))) return;
    g_search.found.push_back(static_cast<uint32_t>(i));
  };
  if (HasWildcards(name)) {
    const std::string pattern = CutToEightThree(name);
    for (size_t i = 0; i < names->size(); ++i)
      if (MatchesDosPattern(pattern, names->DosNameAt(i))) take(i);
  } else {
    int index = LookUpName(*names, name);
    if (index < 0) return kFileNotFound;
    take(static_cast<size_t>(index));
  }
  g_search.names = std::move(names);
  g_search.folder_path = folder.host_path;
  g_search.folder_fd = ::open(folder.host_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!WriteEntryFrom(CurrentArea(), 0)) {
    EndDirectorySearch();
    return kFileNotFound;
  }
  return 0;
}

int FindNext() {
  constexpr int kNoMoreFiles = 18;
  uint8_t* area = CurrentArea();
  uint32_t id = GetLittleEndian(area, 4);
  uint32_t next = GetLittleEndian(area + 4, 4);
  if (id == 0 || id != g_search.search_id || g_search.names == nullptr) return kNoMoreFiles;
  return WriteEntryFrom(area, next) ? 0 : kNoMoreFiles;
}
