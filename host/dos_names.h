// DOS names: upper-casing as DOS does it, 8.3 names, the aliases given to
// host names that do not fit, and wildcard patterns.
//
// Every name the DOS side sees is an upper-case 8.3 name: a host name that
// fits 8.3 is upper-cased, any other gets a unique alias of the usual form
// (VERYLO~1.EXE). DOS upper-cases the letters a to z only; bytes from 128 on
// depend on a code page the host's names do not share and stay as they are.
#ifndef QX_HOST_DOS_NAMES_H
#define QX_HOST_DOS_NAMES_H

#include <string>
#include <string_view>
#include <vector>

/// `c` upper-cased as DOS does: a to z only.
constexpr char UpperDos(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

/// `text` with a to z upper-cased.
std::string UpperDos(std::string_view text);

/// True when `a` and `b` are equal once upper-cased.
bool EqualsCaseBlind(std::string_view a, std::string_view b);

/// True when `name` is a valid upper- or lower-case 8.3 name.
bool FitsEightThree(std::string_view name);

/// The DOS names of a folder's host names, in the order given: the 8.3 name
/// upper-cased when it fits and is not taken, else a unique alias
/// (first six usable characters, "~N", the first three of the extension).
/// Host names are taken in byte order, so the result is stable.
std::vector<std::string> MakeDosNames(const std::vector<std::string>& host_names);

/// MakeDosNames for host names already in byte order (a sorted listing).
std::vector<std::string> DosNamesOfSorted(const std::vector<std::string>& sorted);

/// True when `name` holds a wildcard ("*" or "?").
bool HasWildcards(std::string_view name);

/// DOS wildcard match of an 8.3 name against a pattern's last component
/// ("*.*", "*.BAK", "QX?.BAT"), case-blind.
bool MatchesDosPattern(std::string_view pattern, std::string_view dos_name);

#endif  // QX_HOST_DOS_NAMES_H
