// 8.3 names, aliases and wildcard matching.
#include "host/dos_names.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

// Characters a DOS 8.3 name may hold. Bytes from 128 on are left out: their
// meaning depends on a code page the host's names do not share.
bool IsDosNameChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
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
    if (IsDosNameChar(c)) *base += UpperDos(c);
  for (char c : tail)
    if (IsDosNameChar(c) && ext->size() < 3) *ext += UpperDos(c);
  if (base->empty()) *base = "_";
}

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
      to[i] = UpperDos(part[i]);
    }
  };
  fill(base, out, 8);
  fill(ext, out + 8, 3);
}

}  // namespace

std::string UpperDos(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperDos(c);
  return upper;
}

bool EqualsCaseBlind(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperDos(a[i]) != UpperDos(b[i])) return false;
  return true;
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

std::vector<std::string> DosNamesOfSorted(const std::vector<std::string>& sorted) {
  std::vector<std::string> names(sorted.size());
  std::unordered_map<std::string, bool> taken;
  taken.reserve(sorted.size() * 2);
  std::vector<size_t> need_alias;
  // Names that fit 8.3 come first, so an alias never takes a plain name's
  // place; of two that differ only in case the first in byte order wins.
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (FitsEightThree(sorted[i])) {
      std::string upper = UpperDos(sorted[i]);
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

std::vector<std::string> MakeDosNames(const std::vector<std::string>& host_names) {
  std::vector<size_t> order(host_names.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return host_names[a] < host_names[b]; });
  std::vector<std::string> sorted;
  sorted.reserve(order.size());
  for (size_t i : order) sorted.push_back(host_names[i]);
  std::vector<std::string> dos = DosNamesOfSorted(sorted);
  std::vector<std::string> result(host_names.size());
  for (size_t i = 0; i < order.size(); ++i) result[order[i]] = std::move(dos[i]);
  return result;
}

bool HasWildcards(std::string_view name) { return name.find_first_of("*?") != name.npos; }

bool MatchesDosPattern(std::string_view pattern, std::string_view dos_name) {
  char want[11], have[11];
  ElevenCharacters(pattern, want);
  ElevenCharacters(dos_name, have);
  for (int i = 0; i < 11; ++i)
    if (want[i] != '?' && want[i] != have[i]) return false;
  return true;
}
