// DIR [path] [/B] [/W] [/P]: a folder's entries as DOS lists them.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "host/dos_names.h"
#include "host/dos_paths.h"
#include "host/dos_search.h"
#include "shell/builtins.h"
#include "shell/file_commands.h"
#include "shell/file_match.h"
#include "shell/messages.h"

namespace {

std::string WithCommas(uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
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

// What DIR lists: "DIR SUB" lists SUB\*.*, "DIR README" README.*.
std::string PatternOf(const Parameters& params) {
  std::string pattern = params.words.empty() ? "*.*" : params.words[0];
  if (IsFolder(pattern)) {
    char last = pattern.back();
    pattern += (last == '\\' || last == ':') ? "*.*" : "\\*.*";
  } else if (SplitAtName(pattern).name.find('.') == std::string_view::npos) {
    pattern += ".*";
  }
  return pattern;
}

// "." and ".." with the folder's own time, as they come first in any
// folder but a drive's root.
void AddDotEntries(const std::string& host_folder, std::vector<DosDirEntry>* found) {
  struct stat info {};
  DosDirEntry dot;
  dot.attr = kAttrDirectory;
  if (::stat(host_folder.c_str(), &info) == 0) {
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
  found->insert(found->begin(), {dot, dotdot});
}

// The listing's rows (five names to a row when `wide`), and the bytes of
// its files by the host's own sizes: a DOS entry holds no more than 4 GB.
uint64_t ListEntries(BatchSession& session, const ResolvedPath& folder,
                     const std::vector<DosDirEntry>& found, bool wide) {
  uint64_t bytes = 0;
  std::string row;
  int in_row = 0;
  std::string host = folder.host_path + (folder.host_path.ends_with('/') ? "" : "/");
  for (const DosDirEntry& entry : found) {
    bool is_folder = (entry.attr & kAttrDirectory) != 0;
    uint64_t entry_size = entry.size;
    struct stat info {};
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
  return bytes;
}

}  // namespace

void RunDir(BatchSession& session, const Parameters& params) {
  std::string pattern = PatternOf(params);
  NameAndFolder split = SplitAtName(pattern);
  ResolvedPath folder;
  std::vector<DosDirEntry> found;
  // DIR /B shows names only, so it lists without a stat of every entry.
  bool bare = params.Has("/B");
  if (ResolveDosPath(FolderToList(split.folder), &folder) != DosError::kNone || !folder.exists ||
      (bare ? FindMatchingNames : FindMatching)(pattern, true, &found) != DosError::kNone) {
    session.Message(kPathNotFoundText);
    return;
  }
  if (bare) {
    if (found.empty()) session.Message(kFileNotFoundText);
    for (const DosDirEntry& entry : found) session.OutLine(entry.dos_name);
    return;
  }
  bool root = folder.dos_path.size() <= 3;
  if (!root && MatchesDosPattern(UpperDos(split.name), ".")) AddDotEntries(folder.host_path, &found);

  session.OutLine("");
  session.OutLine(std::string(" Volume in drive ") + static_cast<char>('A' + folder.drive) +
                  " has no label");
  session.OutLine(" Directory of " + folder.dos_path);
  session.OutLine("");
  if (found.empty()) {
    session.Message(kFileNotFoundText);
    return;
  }
  uint64_t bytes = ListEntries(session, folder, found, params.Has("/W"));
  uint64_t free_bytes = 0;
  struct statvfs space {};
  if (::statvfs(folder.host_path.c_str(), &space) == 0)
    free_bytes = static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
  session.OutLine(Printed("%9zu file(s)%15s bytes", found.size(), WithCommas(bytes).c_str()));
  session.OutLine(Printed("%32s bytes free", WithCommas(free_bytes).c_str()));
}
