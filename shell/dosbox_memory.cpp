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

}  // namespace

std::string ReadLiveScreen(pid_t pid, std::string_view marker) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long start = 0, end = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) != 3) continue;
    size_t size = end - start;
    if (perms[0] != 'r' || perms[1] != 'w' || size < kSmallest || size > kLargest) continue;
    std::string memory;
    if (!ReadAt(pid, start, size, &memory)) continue;
    for (size_t at = memory.find(marker); at != std::string::npos;
         at = memory.find(marker, at + 1)) {
      std::string screen;
      if (at >= kLauncherSpare &&
          ReadAt(pid, start + at - kLauncherSpare + kLauncherLive, kScreenSize, &screen) &&
          screen.size() == kScreenSize && screen[1] != '\0')
        return screen;
    }
  }
  return {};
}
