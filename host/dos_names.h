// DOS names: upper-casing as DOS does it, 8.3 names, the aliases given to
// host names that do not fit, and wildcard patterns.
//
// Every name the DOS side sees is an upper-case 8.3 name: a host name that
// fits 8.3 is upper-cased, any other gets a unique alias of the usual form
// (VERYLO~1.EXE). DOS upper-cases the letters a to z only; bytes from 128 on
// depend on a code page the host's names do not share and stay as they are.
#ifndef QX_HOST_DOS_NAMES_H
#define QX_HOST_DOS_NAMES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// `c` upper-cased as DOS does: a to z only.
constexpr char UpperDos(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

/// `text` with a to z upper-cased.
std::string UpperDos(std::string_view text);
/// `text` with A to Z lower-cased (a host name for a DOS one).
std::string LowerDos(std::string_view text);

/// True when `a` and `b` are equal once upper-cased.
bool EqualsCaseBlind(std::string_view a, std::string_view b);

/// True when `name` is a valid upper- or lower-case 8.3 name.
bool FitsEightThree(std::string_view name);

/// `name` as DOS looks it up: the part before its dot cut to 8 characters
/// and the part after it to 3 ("hi_scores" is "hi_score", "director.iess"
/// is "director.ies"). A name with no part before a dot, or with a second
/// dot, is no DOS name and stays as it is.
std::string CutToEightThree(std::string_view name);

/// The longest DOS name: 8 + "." + 3.
inline constexpr size_t kDosNameMax = 12;

/// A DOS name held in place, the bytes after it NUL, so that comparing the
/// 12 bytes orders names as their texts order.
struct DosName {
  char text[kDosNameMax] = {};
  uint8_t length = 0;
  std::string_view view() const { return {text, length}; }
};

/// The names of one host folder: its host names in byte order, each ended by
/// a NUL, and the DOS name and listed type of each at the same index.
struct FolderNames {
  struct Host {
    uint32_t at = 0;      // where the name starts in `text`
    uint16_t length = 0;  // its bytes, without the NUL
    uint8_t type = 0;     // the entry's type as the folder listing gave it (DT_*)
  };
  std::string text;
  std::vector<Host> hosts;
  std::vector<DosName> dos;

  size_t size() const { return hosts.size(); }
  std::string_view HostName(size_t i) const { return {text.data() + hosts[i].at, hosts[i].length}; }
  /// The host name ended by its NUL, for the system calls.
  const char* HostCString(size_t i) const { return text.data() + hosts[i].at; }
  std::string_view DosNameAt(size_t i) const { return dos[i].view(); }

  /// Adds a host name (not "." or "..") with its listed type.
  void Add(std::string_view host_name, uint8_t type);
  /// Puts the host names in byte order and gives each its DOS name: the 8.3
  /// name upper-cased when it fits and is not taken, else a unique alias
  /// (first six usable characters, "~N", the first three of the extension).
  /// Names that fit come first, so an alias never takes a plain name's
  /// place; of two that differ only in case the first in byte order wins;
  /// aliases are given in byte order of the host names.
  void Finish();
};

/// The index of the exact host name `name`, -1 when there is none.
int FindHostName(const FolderNames& names, std::string_view name);
/// The index of the entry that `name` names: its exact host name, else its
/// DOS name in any case, else its host name in any case (the first in byte
/// order). -1 when none.
int LookUpName(const FolderNames& names, std::string_view name);

/// The DOS names of a folder's host names, in the order given (FolderNames
/// gives the rule). Host names are taken in byte order, so the result is stable.
std::vector<std::string> MakeDosNames(const std::vector<std::string>& host_names);

/// The DOS name a host name not yet in the folder would get once it is there,
/// as Finish would give it; the others' names do not change before it in
/// byte order, so only they and the plain names are looked at.
std::string DosNameOfNew(const FolderNames& names, std::string_view host_name);

/// True when `name` holds a wildcard ("*" or "?").
bool HasWildcards(std::string_view name);

/// DOS wildcard match of an 8.3 name against a pattern's last component
/// ("*.*", "*.BAK", "QX?.BAT"), case-blind.
bool MatchesDosPattern(std::string_view pattern, std::string_view dos_name);

#endif  // QX_HOST_DOS_NAMES_H
