#include "shell/dosbox_memory.h"

#include <sys/uio.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "shell/dosbox_config.h"
#include "shell/dosbox_launcher.h"

namespace {

// The guest's RAM lies in one of DOSBox's larger mappings, not
// necessarily at its start; mappings beyond kLargest are not DOSBox's heap.
constexpr size_t kSmallest = 1024 * 1024;
constexpr size_t kLargest = 256 * 1024 * 1024;
constexpr size_t kScreenSize = 2 + 4000;
// The guest's RAM, where the video memory is not.
constexpr unsigned long kGuestRam = kDosboxMemsizeMb * 1024 * 1024 + 0x10000;
// The C library's chunk that holds the guest's RAM: a header
// of two words (the second the chunk's size, 2 set for a mapped chunk),
// then the RAM, rounded up to whole pages.
constexpr unsigned long kChunkHeader = 16;
constexpr unsigned long kPage = 4096;
constexpr unsigned long kGuestChunk = kDosboxMemsizeMb * 1024 * 1024 + kPage;
constexpr unsigned long kMappedChunk = 2;
// The BIOS date (MM/DD/YY) at F000:FFF5, and the first megabyte, where DOS
// loads the launcher.
constexpr unsigned long kBiosDate = 0xFFFF5;
constexpr size_t kConventional = 0x100000;

bool ReadAt(pid_t pid, unsigned long address, size_t size, std::string* bytes) {
  bytes->assign(size, '\0');
  struct iovec local {
    bytes->data(), size
  };
  struct iovec remote {
    reinterpret_cast<void*>(address), size
  };
  ssize_t got = ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
  if (got <= 0) return false;
  bytes->resize(static_cast<size_t>(got));
  return true;
}

std::vector<MemoryMapping> Mappings(pid_t pid) {
  std::vector<MemoryMapping> mappings;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  MemoryMapping mapping;
  while (std::getline(maps, line))
    if (ParseMapsLine(line, &mapping)) mappings.push_back(mapping);
  return mappings;
}

// Calls `look` on each of DOSBox's writable mappings that may hold the
// guest's memory (its start there and its bytes) until `look` says done.
template <typename Look>
void EachLargeMapping(pid_t pid, Look look) {
  for (const MemoryMapping& mapping : Mappings(pid)) {
    size_t size = mapping.end - mapping.start;
    if (!mapping.readable || !mapping.writable || size < kSmallest || size > kLargest) continue;
    std::string memory;
    if (ReadAt(pid, mapping.start, size, &memory) && look(mapping.start, memory)) return;
  }
}

uint64_t Word(const std::string& bytes, size_t at) {
  uint64_t word = 0;
  for (size_t i = 8; i-- > 0;) word = word << 8 | static_cast<uint8_t>(bytes[at + i]);
  return word;
}

bool IsDate(const std::string& text) {
  static constexpr char kForm[] = "99/99/99";
  if (text.size() != 8) return false;
  for (size_t i = 0; i < 8; ++i)
    if (kForm[i] == '/' ? text[i] != '/' : (text[i] < '0' || text[i] > '9')) return false;
  return true;
}

// True when the chunk at `chunk` is the guest's RAM: its header gives the
// size of the guest's chunk, and the BIOS has put its date in place.
bool IsGuestChunk(pid_t pid, unsigned long chunk) {
  std::string header, date;
  return ReadAt(pid, chunk, kChunkHeader, &header) && header.size() == kChunkHeader &&
         Word(header, 8) == (kGuestChunk | kMappedChunk) &&
         ReadAt(pid, chunk + kChunkHeader + kBiosDate, 8, &date) && IsDate(date);
}

// The segment the launcher stored beside its bytes, which `memory` holds at
// `at` (from the spare drive's letter); 0 when they do not fit there.
unsigned long StoredSegment(const std::string& memory, size_t at) {
  size_t psp_at = at + kLauncherPsp - kLauncherSpare;
  if (at < kLauncherSpare || psp_at + 2 > memory.size()) return 0;
  return static_cast<unsigned long>(static_cast<uint8_t>(memory[psp_at]) |
                                    static_cast<uint8_t>(memory[psp_at + 1]) << 8);
}

}  // namespace

bool ParseMapsLine(std::string_view line, MemoryMapping* mapping) {
  // START-END PERMS OFFSET DEVICE INODE [NAME]
  std::string text(line);
  unsigned long start = 0, end = 0, inode = 0;
  char perms[5] = {};
  int named = -1;
  if (std::sscanf(text.c_str(), "%lx-%lx %4s %*x %*x:%*x %lu %n", &start, &end, perms, &inode,
                  &named) != 4 ||
      named < 0 || end <= start || std::strlen(perms) != 4)
    return false;
  mapping->start = start;
  mapping->end = end;
  mapping->readable = perms[0] == 'r';
  mapping->writable = perms[1] == 'w';
  mapping->anonymous = inode == 0 && text.find_first_not_of(' ', named) == std::string::npos;
  return true;
}

// The guest's chunk lies at the top of an anonymous writable mapping, or
// among the chunks the C library mapped below it there (each header gives
// where the next begins).
bool DosboxMemory::LocateGuest() {
  if (guest_ != 0) return true;
  for (const MemoryMapping& mapping : Mappings(pid_)) {
    if (!mapping.anonymous || !mapping.readable || !mapping.writable ||
        mapping.end - mapping.start < kGuestChunk)
      continue;
    unsigned long top = mapping.end - kGuestChunk;
    if (IsGuestChunk(pid_, top)) {
      guest_ = top + kChunkHeader;
      return true;
    }
    std::string header;
    for (unsigned long chunk = mapping.start; chunk < top;) {
      if (!ReadAt(pid_, chunk, kChunkHeader, &header) || header.size() != kChunkHeader) break;
      uint64_t size = Word(header, 8);
      if (Word(header, 0) != 0 || (size & kMappedChunk) == 0) break;
      size &= ~uint64_t{7};
      if (size == 0 || size % kPage != 0 || size > mapping.end - chunk) break;
      if (size == kGuestChunk && IsGuestChunk(pid_, chunk)) {
        guest_ = chunk + kChunkHeader;
        return true;
      }
      chunk += size;
    }
  }
  return false;
}

// The launcher in the located guest's conventional memory: its bytes where
// its stored segment says DOS loaded it.
bool DosboxMemory::FindInGuest() {
  std::string memory;
  if (!ReadAt(pid_, guest_, kConventional, &memory)) return false;
  for (size_t at = memory.find(marker_); at != std::string::npos;
       at = memory.find(marker_, at + 1)) {
    unsigned long psp = StoredSegment(memory, at);
    if (psp == 0 || psp * 16 + 0x100 != at - kLauncherSpare) continue;
    image_ = guest_ + at - kLauncherSpare;
    return true;
  }
  return false;
}

bool DosboxMemory::Find(bool thorough) {
  if (found()) return true;
  if (LocateGuest() && FindInGuest()) return true;
  if (!thorough) return false;
  EachLargeMapping(pid_, [&](unsigned long start, const std::string& memory) {
    for (size_t at = memory.find(marker_); at != std::string::npos;
         at = memory.find(marker_, at + 1)) {
      unsigned long psp = StoredSegment(memory, at);
      unsigned long image = start + at - kLauncherSpare;
      unsigned long linear = psp * 16 + 0x100;  // where DOS loaded the image
      if (psp == 0 || linear > image) continue;
      image_ = image;
      guest_ = image - linear;
      return true;
    }
    return false;
  });
  return found();
}

bool DosboxMemory::FindVideo() {
  if (video_ != 0) return true;
  std::string copy = Screen();
  if (copy.empty() || (static_cast<uint8_t>(copy[0]) & 0x7F) > 3) return false;
  std::string nonce = marker_.substr(kLauncherNonce - kLauncherSpare, kLauncherNonceSize);
  std::string_view cells = std::string_view(copy).substr(2);
  EachLargeMapping(pid_, [&](unsigned long start, const std::string& memory) {
    for (size_t at = memory.find(nonce); at != std::string::npos;
         at = memory.find(nonce, at + 1)) {
      unsigned long address = start + at;
      if (at < kVideoNonceAt || (address >= guest_ && address < guest_ + kGuestRam)) continue;
      if (std::string_view(memory).substr(at - kVideoNonceAt, cells.size()) != cells) continue;
      video_ = address - kVideoNonceAt;
      return true;
    }
    return false;
  });
  return video_ != 0;
}

std::string DosboxMemory::CurrentScreen() const {
  std::string bios;
  if (video_ == 0 || !Read(0x449, 7, &bios)) return Screen();
  auto mode = static_cast<uint8_t>(bios[0]);
  unsigned page_start = static_cast<uint8_t>(bios[5]) | static_cast<uint8_t>(bios[6]) << 8;
  if ((mode & 0x7F) > 3 || page_start + kScreenSize - 2 > kVideoNonceAt) return Screen();
  std::string cells;
  if (!ReadAt(pid_, video_ + page_start, kScreenSize - 2, &cells) ||
      cells.size() != kScreenSize - 2)
    return Screen();
  return std::string{static_cast<char>(mode), bios[1]} + cells;
}

std::string DosboxMemory::Screen() const {
  std::string screen;
  if (!found() || !ReadAt(pid_, image_ + kLauncherLive, kScreenSize, &screen) ||
      screen.size() != kScreenSize || screen[1] == '\0')
    return {};
  return screen;
}

bool DosboxMemory::Read(uint32_t at, size_t size, std::string* bytes) const {
  return found() && ReadAt(pid_, guest_ + at, size, bytes) && bytes->size() == size;
}

bool DosboxMemory::Write(uint32_t at, std::string_view bytes) const {
  if (!found()) return false;
  struct iovec local {
    const_cast<char*>(bytes.data()), bytes.size()
  };
  struct iovec remote {
    reinterpret_cast<void*>(guest_ + at), bytes.size()
  };
  return ::process_vm_writev(pid_, &local, 1, &remote, 1, 0) ==
         static_cast<ssize_t>(bytes.size());
}

std::string ReadLiveScreen(pid_t pid, std::string_view marker) {
  DosboxMemory memory(pid, std::string(marker));
  return memory.Find() ? memory.Screen() : std::string();
}
