// Wildcard matching of DOS names over the drive layer.
#include "shell/file_match.h"

#include "host/dos_names.h"
#include "host/dos_search.h"

namespace {

using FolderLister = DosError (*)(std::string_view, std::vector<DosDirEntry>*);

DosError FindIn(FolderLister list, std::string_view path, bool with_folders,
                std::vector<DosDirEntry>* out) {
  out->clear();
  NameAndFolder split = SplitAtName(path);
  std::vector<DosDirEntry> entries;
  DosError listed = list(FolderToList(split.folder), &entries);
  if (listed != DosError::kNone) return listed;
  std::string pattern = UpperDos(CutToEightThree(split.name));
  for (DosDirEntry& entry : entries) {
    if ((entry.attr & kAttrHidden) != 0) continue;
    if ((entry.attr & kAttrDirectory) != 0 && !with_folders) continue;
    bool match = HasWildcards(pattern) ? MatchesDosPattern(pattern, entry.dos_name)
                                       : entry.dos_name == pattern ||
                                             EqualsCaseBlind(entry.host_name, split.name);
    if (match) out->push_back(std::move(entry));
  }
  return DosError::kNone;
}

}  // namespace

DosError FindMatching(std::string_view path, bool with_folders, std::vector<DosDirEntry>* out) {
  return FindIn(ListDosDirectory, path, with_folders, out);
}

DosError FindMatchingNames(std::string_view path, bool with_folders,
                           std::vector<DosDirEntry>* out) {
  return FindIn(ListDosNames, path, with_folders, out);
}

bool IsFolder(std::string_view path) {
  ResolvedPath resolved;
  if (ResolveDosPath(path, &resolved) != DosError::kNone || !resolved.exists) return false;
  std::vector<DosDirEntry> probe;
  return ListDosNames(path, &probe) == DosError::kNone;
}

namespace {

// One part of a name (base or extension) renamed after its pattern part.
std::string RenamePart(std::string_view name, std::string_view pattern) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '*') {
      if (i < name.size()) out += name.substr(i);
      break;
    }
    if (pattern[i] == '?') {
      if (i < name.size()) out.push_back(name[i]);
    } else {
      out.push_back(pattern[i]);
    }
  }
  return out;
}

}  // namespace

std::string RenameByPattern(std::string_view name, std::string_view pattern) {
  size_t name_dot = name.find('.');
  size_t pattern_dot = pattern.find('.');
  std::string_view name_base = name.substr(0, name_dot);
  std::string_view name_ext =
      name_dot == std::string_view::npos ? std::string_view() : name.substr(name_dot + 1);
  std::string_view pattern_base = pattern.substr(0, pattern_dot);
  std::string_view pattern_ext =
      pattern_dot == std::string_view::npos ? std::string_view() : pattern.substr(pattern_dot + 1);
  std::string base = RenamePart(name_base, pattern_base);
  std::string ext = RenamePart(name_ext, pattern_ext);
  return ext.empty() ? base : base + "." + ext;
}
