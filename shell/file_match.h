// DOS file names with wildcards, for the internal commands: the entries of
// a path's folder that match its name (the path split by SplitAtName of
// host/dos_paths.h).
#ifndef QX_SHELL_FILE_MATCH_H
#define QX_SHELL_FILE_MATCH_H

#include <string>
#include <string_view>
#include <vector>

#include "host/dos_names.h"
#include "host/dos_paths.h"
#include "host/dos_search.h"

/// The entries of the path's folder whose DOS names match its last name
/// (wildcards or not), ascending by DOS name; hidden entries left out, and
/// folders too unless `with_folders`. kPathNotFound when the folder is not
/// there; an empty list when nothing matches.
[[nodiscard]] DosError FindMatching(std::string_view path, bool with_folders,
                                    std::vector<DosDirEntry>* out);
/// FindMatching by name only (ListDosNames): the entries have their names
/// and whether each is a folder, nothing else.
[[nodiscard]] DosError FindMatchingNames(std::string_view path, bool with_folders,
                                         std::vector<DosDirEntry>* out);

/// True when `path` names a folder that exists (the root of a drive too).
bool IsFolder(std::string_view path);

/// The DOS name that renaming `name` after `pattern` gives, the DOS way:
/// a "?" keeps the character in its place, a "*" the rest of the part
/// ("*.BAK" on "A.TXT" is "A.BAK", "??X.*" on "ABC.D" is "ABX.D").
std::string RenameByPattern(std::string_view name, std::string_view pattern);

#endif  // QX_SHELL_FILE_MATCH_H
