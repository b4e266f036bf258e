// 8.3 names, aliases and wildcard matching.
#include "host/dos_names.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Characters a DOS 8.3 name may hold. Bytes from 128 on are left out: their
// meaning depends on a code page the host's names do not share.
constexpr std::array<bool, 256> kDosNameChars = [] {
  std::array<bool, 256> chars = {};
  for (int c = 'A'; c <= 'Z'; ++c) chars[c] = chars[c - 'A' + 'a'] = true;
  for (int c = '0'; c <= '9'; ++c) chars[c] = true;
  for (char c : std::string_view("!#$%&'()-@^_`{}~")) chars[static_cast<uint8_t>(c)] = true;
  return chars;
}();

bool IsDosNameChar(char c) { return kDosNameChars[static_cast<uint8_t>(c)]; }

// A text of up to 12 characters as a DOS name (longer ones are cut).
DosName MakeDosName(std::string_view text) {
  DosName name;
  name.length = static_cast<uint8_t>(std::min(text.size(), kDosNameMax));
  std::memcpy(name.text, text.data(), name.length);
  return name;
}

bool operator==(const DosName& a, const DosName& b) {
  return std::memcmp(a.text, b.text, kDosNameMax) == 0;
}

// A set of DOS names, or a map of them to a number, in one open table of
// 16-byte slots that grows as it fills: a folder of many entries names them
// all at every start. A slot whose name starts with a NUL is free (no DOS
// name is empty).
class DosNameTable {
 public:
  explicit DosNameTable(size_t expected) {
    size_t capacity = 64;
    while (capacity < expected + expected / 2) capacity *= 2;
    slots_.resize(capacity);
  }

  // The number kept with `name`, and whether the name was added (with
  // `value`) or was there already.
  std::pair<uint32_t*, bool> Insert(const DosName& name, uint32_t value) {
    if ((count_ + 1) * 3 > slots_.size() * 2) Grow();
    Slot& slot = Find(slots_, name);
    if (slot.text[0] != '\0') return {&slot.value, false};
    std::memcpy(slot.text, name.text, kDosNameMax);
    slot.value = value;
    ++count_;
    return {&slot.value, true};
  }

 private:
  struct Slot {
    char text[kDosNameMax] = {};
    uint32_t value = 0;
  };

  // The slot that holds `name`, or the free one where it belongs.
  static Slot& Find(std::vector<Slot>& slots, const DosName& name) {
    uint64_t low, high = 0;
    std::memcpy(&low, name.text, 8);
    std::memcpy(&high, name.text + 8, 4);
    uint64_t h = (low ^ (high * 0x9E3779B97F4A7C15ull)) * 0xFF51AFD7ED558CCDull;
    size_t mask = slots.size() - 1;
    for (size_t at = static_cast<size_t>(h ^ (h >> 29)) & mask;; at = (at + 1) & mask) {
      Slot& slot = slots[at];
      if (slot.text[0] == '\0' || std::memcmp(slot.text, name.text, kDosNameMax) == 0) return slot;
    }
  }

  void Grow() {
    std::vector<Slot> bigger(slots_.size() * 2);
    for (const Slot& slot : slots_) {
      if (slot.text[0] == '\0') continue;
      DosName name;
      std::memcpy(name.text, slot.text, kDosNameMax);
      Find(bigger, name) = slot;
    }
    slots_ = std::move(bigger);
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
};

// The parts of a host name's alias: the first six usable characters
// before its last dot (leading dots do not start an extension), upper-cased,
// "_" when there are none, and the first three usable ones after it. Only
// six characters of the base ever reach an alias.
struct AliasParts {
  char base[6];
  uint8_t base_length = 0;
  char ext[3];
  uint8_t ext_length = 0;

  explicit AliasParts(std::string_view name) {
    size_t lead = 0;
    while (lead < name.size() && name[lead] == '.') ++lead;
    std::string_view rest = name.substr(lead);
    size_t dot = rest.rfind('.');
    std::string_view stem = dot == rest.npos ? rest : rest.substr(0, dot);
    std::string_view tail = dot == rest.npos ? std::string_view() : rest.substr(dot + 1);
    for (char c : stem) {
      if (base_length == sizeof base) break;
      if (IsDosNameChar(c)) base[base_length++] = UpperDos(c);
    }
    for (char c : tail) {
      if (ext_length == sizeof ext) break;
      if (IsDosNameChar(c)) ext[ext_length++] = UpperDos(c);
    }
    if (base_length == 0) base[base_length++] = '_';
  }

  // The key that numbers aliases: the base and extension, as a DOS name.
  DosName Key() const {
    DosName key;
    std::memcpy(key.text, base, base_length);
    key.length = base_length;
    key.text[key.length++] = '.';
    std::memcpy(key.text + key.length, ext, ext_length);
    key.length = static_cast<uint8_t>(key.length + ext_length);
    return key;
  }

  // The alias numbered n: as much of the base as leaves "~N" within 8
  // characters (at most six), "~N", and "." and the extension if any.
  DosName Alias(uint32_t n) const {
    char digits[10];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n > 0);
    size_t number_length = 1 + static_cast<size_t>(count);
    size_t keep = number_length <= 8 ? std::min<size_t>(8 - number_length, 6) : 6;
    keep = std::min<size_t>(keep, base_length);
    std::string alias(base, keep);
    alias += '~';
    while (count > 0) alias += digits[--count];
    if (ext_length > 0) {
      alias += '.';
      alias.append(ext, ext_length);
    }
    return MakeDosName(alias);
  }
};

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

std::string LowerDos(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

bool EqualsCaseBlind(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperDos(a[i]) != UpperDos(b[i])) return false;
  return true;
}

std::string CutToEightThree(std::string_view name) {
  size_t dot = name.find('.');
  if (dot == 0 || (dot != name.npos && name.find('.', dot + 1) != name.npos))
    return std::string(name);
  std::string cut(name.substr(0, std::min<size_t>(dot, 8)));
  if (dot != name.npos) {
    cut += '.';
    cut += name.substr(dot + 1, 3);
  }
  return cut;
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

void FolderNames::Add(std::string_view host_name, uint8_t type) {
  Host host;
  host.at = static_cast<uint32_t>(text.size());
  host.length = static_cast<uint16_t>(host_name.size());
  host.type = type;
  text.append(host_name);
  text += '\0';
  hosts.push_back(host);
}

void FolderNames::Finish() {
  // Byte order: most names differ within a few bytes after their common
  // beginning, so they are ordered by the eight bytes there first.
  size_t common = hosts.empty() ? 0 : hosts[0].length;
  for (size_t i = 1; i < hosts.size() && common > 0; ++i) {
    std::string_view first = HostName(0), other = HostName(i);
    size_t same = 0;
    size_t most = std::min({common, first.size(), other.size()});
    while (same < most && first[same] == other[same]) ++same;
    common = same;
  }
  struct Sorted {
    uint64_t key;
    Host host;
  };
  std::vector<Sorted> sorted(hosts.size());
  for (size_t i = 0; i < hosts.size(); ++i) {
    std::string_view name = HostName(i);
    uint64_t key = 0;
    for (size_t j = 0; j < 8; ++j) {
      uint8_t byte = common + j < name.size() ? static_cast<uint8_t>(name[common + j]) : 0;
      key = key << 8 | byte;
    }
    sorted[i] = {key, hosts[i]};
  }
  const char* base = text.data();
  std::sort(sorted.begin(), sorted.end(), [base, common](const Sorted& a, const Sorted& b) {
    if (a.key != b.key) return a.key < b.key;
    std::string_view x(base + a.host.at, a.host.length), y(base + b.host.at, b.host.length);
    size_t skip = std::min({common + 8, x.size(), y.size()});
    return x.substr(skip) < y.substr(skip);
  });
  for (size_t i = 0; i < hosts.size(); ++i) hosts[i] = sorted[i].host;
  sorted = {};

  dos.assign(hosts.size(), DosName());
  DosNameTable taken(hosts.size());
  std::vector<uint32_t> need_alias;
  // Names that fit 8.3 come first, so an alias never takes a plain name's
  // place; of two that differ only in case the first in byte order wins.
  for (size_t i = 0; i < hosts.size(); ++i) {
    std::string_view name = HostName(i);
    if (FitsEightThree(name)) {
      DosName upper = MakeDosName(name);
      for (size_t j = 0; j < upper.length; ++j) upper.text[j] = UpperDos(upper.text[j]);
      if (taken.Insert(upper, 0).second) {
        dos[i] = upper;
        continue;
      }
    }
    need_alias.push_back(static_cast<uint32_t>(i));
  }
  // Each alias takes the next number of its base and extension not yet taken.
  DosNameTable next_number(0);
  for (uint32_t i : need_alias) {
    AliasParts parts(HostName(i));
    uint32_t& n = *next_number.Insert(parts.Key(), 1).first;
    for (;; ++n) {
      DosName alias = parts.Alias(n);
      if (taken.Insert(alias, 0).second) {
        dos[i] = alias;
        ++n;
        break;
      }
    }
  }
}

int FindHostName(const FolderNames& names, std::string_view name) {
  size_t low = 0, high = names.size();
  while (low < high) {
    size_t mid = (low + high) / 2;
    if (names.HostName(mid) < name) low = mid + 1; else high = mid;
  }
  return low < names.size() && names.HostName(low) == name ? static_cast<int>(low) : -1;
}

int LookUpName(const FolderNames& names, std::string_view name) {
  int exact = FindHostName(names, name);
  if (exact >= 0) return exact;
  const std::string cut = CutToEightThree(name);
  for (size_t i = 0; i < names.size(); ++i)
    if (EqualsCaseBlind(names.DosNameAt(i), cut)) return static_cast<int>(i);
  for (size_t i = 0; i < names.size(); ++i)
    if (EqualsCaseBlind(names.HostName(i), name)) return static_cast<int>(i);
  return -1;
}

std::vector<std::string> MakeDosNames(const std::vector<std::string>& host_names) {
  FolderNames names;
  for (const std::string& host : host_names) names.Add(host, 0);
  names.Finish();
  // Each name's DOS name, found again by its host name.
  std::vector<std::string> result;
  result.reserve(host_names.size());
  for (const std::string& host : host_names) {
    size_t low = 0, high = names.size();
    while (high - low > 1) {
      size_t mid = (low + high) / 2;
      if (names.HostName(mid) <= host) low = mid; else high = mid;
    }
    result.emplace_back(names.size() == 0 ? std::string_view() : names.DosNameAt(low));
  }
  return result;
}

std::string DosNameOfNew(const FolderNames& names, std::string_view host_name) {
  // Those before it in byte order keep their names; a plain name that fits
  // and is not taken by an earlier spelling is the name's own.
  size_t before = 0;
  while (before < names.size() && names.HostName(before) < host_name) ++before;
  auto is_plain = [&](size_t i) {
    std::string_view host = names.HostName(i);
    return FitsEightThree(host) && names.DosNameAt(i) == UpperDos(host);
  };
  if (FitsEightThree(host_name)) {
    std::string upper = UpperDos(host_name);
    bool taken = false;
    for (size_t i = 0; i < before && !taken; ++i)
      taken = is_plain(i) && names.DosNameAt(i) == upper;
    if (!taken) return upper;
  }
  // An alias: the number after the last alias of the same base and
  // extension before it, or the next one not taken by a plain name or an
  // alias before it. Only names with a "~" can be taken by an alias.
  AliasParts parts(host_name);
  DosName key = parts.Key();
  uint32_t n = 1;
  std::vector<std::string_view> taken;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string_view dos = names.DosNameAt(i);
    if (dos.find('~') == dos.npos) continue;
    bool plain = is_plain(i);
    if (!plain && i >= before) continue;
    taken.push_back(dos);
    if (plain || !(AliasParts(names.HostName(i)).Key() == key)) continue;
    std::string_view stem = dos.substr(0, dos.find('.'));
    uint32_t number = 0;
    for (char c : stem.substr(stem.rfind('~') + 1)) number = number * 10 + static_cast<uint32_t>(c - '0');
    n = std::max(n, number + 1);
  }
  for (;; ++n) {
    DosName alias = parts.Alias(n);
    if (std::find(taken.begin(), taken.end(), alias.view()) == taken.end())
      return std::string(alias.view());
  }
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
