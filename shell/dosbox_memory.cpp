#include "shell/dosbox_memory.h"

#include <sys/uio.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "shell/dosbox_launcher.h"

namespace {

// The guest's RAM (16 MB) lies in one of DOSBox's larger mappings, not
// necessarily at its start; mappings beyond kLargest are not DOSBox's heap.
constexpr size_t kSmallest = 1024 * 1024;
constexpr size_t kLargest = 256 * 1024 * 1024;
constexpr size_t kScreenSize = 2 + 4000;
// The guest's RAM (memsize=16), where the video memory is not.
constexpr unsigned long kGuestRam = 16UL * 1024 * 1024 + 0x10000;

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

// Calls `look` on each of DOSBox's writable mappings that may hold the
// guest's memory (its start there and its bytes) until `look` says done.
template <typename Look>
void EachLargeMapping(pid_t pid, Look look) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long start = 0, end = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) != 3) continue;
    size_t size = end - start;
    if (perms[0] != 'r' || perms[1] != 'w' || size < kSmallest || size > kLargest) continue;
    std::string memory;
    if (ReadAt(pid, start, size, &memory) && look(start, memory)) return;
  }
}

}  // namespace

bool DosboxMemory::Find() {
  if (found()) return true;
  EachLargeMapping(pid_, [&](unsigned long start, const std::string& memory) {
    for (size_t at = memory.find(marker_); at != std::string::npos;
         at = memory.find(marker_, at + 1)) {
      if (at < kLauncherSpare || at + (kLauncherPsp - kLauncherSpare) + 2 > memory.size())
        continue;
      unsigned long image = start + at - kLauncherSpare;
      auto psp = static_cast<unsigned long>(
          static_cast<uint8_t>(memory[at + kLauncherPsp - kLauncherSpare]) |
          static_cast<uint8_t>(memory[at + kLauncherPsp - kLauncherSpare + 1]) << 8);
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
