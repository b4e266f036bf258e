// The screen read from another process's memory: a child holding a block
// laid out as DOSBox's guest RAM holds the launcher.
#include "shell/dosbox_memory.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "shell/dosbox_launcher.h"

using namespace std::string_literals;

namespace {

// A child process that lays out its memory with `lay_out` and then waits
// for SIGKILL, given when Kill() is called or this goes.
class LaidOutChild {
 public:
  template <typename LayOut>
  explicit LaidOutChild(LayOut lay_out) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      lay_out();
      char done = 1;
      if (::write(ready[1], &done, 1) != 1) ::_exit(1);
      ::pause();
      ::_exit(0);
    }
    char done = 0;
    if (pid_ < 0 || ::read(ready[0], &done, 1) != 1) Kill();
    ::close(ready[0]);
    ::close(ready[1]);
  }
  ~LaidOutChild() { Kill(); }
  LaidOutChild(const LaidOutChild&) = delete;
  LaidOutChild& operator=(const LaidOutChild&) = delete;

  pid_t pid() const { return pid_; }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
};

TEST(ReadLiveScreen, FindsTheLaunchersCopyByItsMarkerOrNothing) {
  const std::string marker = "Y\x01\x00\x00nonce-12"s;
  std::string screen = std::string("\x03\x50", 2) + std::string(4000, 'S');
  constexpr size_t kBlock = 4 * 1024 * 1024;
  // Somewhere well inside the block, as the launcher lies in guest RAM.
  constexpr size_t kImageAt = 3 * 1024 * 1024 + 0x1230;
  LaidOutChild laid_out([&] {
    auto* block = static_cast<char*>(::mmap(nullptr, kBlock, PROT_READ | PROT_WRITE,
                                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    std::memcpy(block + kImageAt + kLauncherSpare, marker.data(), marker.size());
    // The launcher at segment 123h: its image at the guest's 1330h.
    block[kImageAt + kLauncherPsp] = 0x23;
    block[kImageAt + kLauncherPsp + 1] = 0x01;
    std::memcpy(block + kImageAt - 0x1330 + 0x400, "BIOS", 4);  // the guest's 40:0
    std::memcpy(block + kImageAt + kLauncherLive, screen.data(), screen.size());
  });
  pid_t child = laid_out.pid();
  ASSERT_GT(child, 0);
  EXPECT_EQ(ReadLiveScreen(child, marker), screen);
  DosboxMemory memory(child, marker);
  ASSERT_TRUE(memory.Find());
  std::string bios;
  EXPECT_TRUE(memory.Read(0x400, 4, &bios));
  EXPECT_EQ(bios, "BIOS");
  EXPECT_TRUE(memory.Write(0x402, "XY"));
  EXPECT_TRUE(memory.Read(0x400, 4, &bios));
  EXPECT_EQ(bios, "BIXY");
  EXPECT_EQ(ReadLiveScreen(child, "Y\x01\x00\x00other-12"s), "");
  laid_out.Kill();
  EXPECT_EQ(ReadLiveScreen(child, marker), "");  // gone
}

// A child laid out as DOSBox and its C library lay out the guest's RAM: a
// mapped chunk (header, then the RAM with the BIOS date at F000:FFF5) in a
// mapping of its own, either at its top or after another chunk, with a
// small chunk above it. The launcher is then found without the thorough
// search.
TEST(DosboxMemory, LocatesTheGuestsRamByItsChunkAndBiosDate) {
  const std::string marker = "Y\x01\x00\x00nonce-34"s;
  constexpr size_t kPage = 4096;
  constexpr size_t kChunk = 16 * 1024 * 1024 + kPage;
  struct Case {
    const char* layout;
    size_t below, above;  // other chunks' sizes, 0: none
    const char* date;
    bool located;
  } cases[] = {
      {"at the top", 0, 0, "01/01/92", true},
      {"after a chunk, below another", 2 * kPage, kPage, "01/01/92", true},
      {"no BIOS date yet", 0, 0, "\0\0\0\0\0\0\0\0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    LaidOutChild laid_out([&] {
      // Inaccessible pages on both sides keep the mapping apart from others.
      size_t size = c.below + kChunk + c.above;
      auto* all = static_cast<char*>(::mmap(nullptr, size + 2 * kPage, PROT_NONE,
                                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
      char* block = all + kPage;
      if (::mprotect(block, size, PROT_READ | PROT_WRITE) != 0) ::_exit(1);
      auto header = [](char* chunk, uint64_t chunk_size) {
        uint64_t words[2] = {0, chunk_size | 2};
        std::memcpy(chunk, words, sizeof words);
      };
      if (c.below != 0) header(block, c.below);
      char* guest = block + c.below + 16;
      header(guest - 16, kChunk);
      if (c.above != 0) header(block + c.below + kChunk, c.above);
      std::memcpy(guest + 0xFFFF5, c.date, 8);
      // The launcher at segment 0BF0h: its image at the guest's C000h.
      char* image = guest + 0xC000;
      std::memcpy(image + kLauncherSpare, marker.data(), marker.size());
      image[kLauncherPsp] = static_cast<char>(0xF0);
      image[kLauncherPsp + 1] = 0x0B;
      std::memcpy(guest + 0x400, "BIOS", 4);
    });
    pid_t child = laid_out.pid();
    ASSERT_GT(child, 0);
    DosboxMemory memory(child, marker);
    EXPECT_EQ(memory.Find(false), c.located);
    EXPECT_EQ(memory.guest_located(), c.located);
    if (c.located) {
      std::string bios;
      EXPECT_TRUE(memory.Read(0x400, 4, &bios));
      EXPECT_EQ(bios, "BIOS");
    }
    EXPECT_FALSE(DosboxMemory(child, "Y\x01\x00\x00other-34"s).Find(false));
  }
}

TEST(ParseMapsLine, ReadsAddressesRightsAndWhetherAnonymous) {
  struct Case {
    const char* line;
    bool parsed;
    unsigned long start, end;
    bool readable, writable, anonymous;
  } cases[] = {
      {"7f57ab806000-7f57ad01e000 rw-p 00000000 00:00 0 ", true, 0x7f57ab806000,
       0x7f57ad01e000, true, true, true},
      {"7f57ab806000-7f57ad01e000 rw-p 00000000 00:00 0", true, 0x7f57ab806000,
       0x7f57ad01e000, true, true, true},
      {"5611c1e8e000-5611c1eaf000 rw-p 00000000 00:00 0                          [heap]", true,
       0x5611c1e8e000, 0x5611c1eaf000, true, true, false},
      {"7f61f8e11000-7f61f8fae000 r-xp 00028000 08:01 1835 /usr/lib/libc.so.6", true,
       0x7f61f8e11000, 0x7f61f8fae000, true, false, false},
      {"7f61f8e11000-7f61f8fae000 ---p 00000000 00:00 0", true, 0x7f61f8e11000, 0x7f61f8fae000,
       false, false, true},
      {"", false, 0, 0, false, false, false},
      {"7f61f8e11000 rw-p 00000000 00:00 0", false, 0, 0, false, false, false},
      {"7f61f8fae000-7f61f8e11000 rw-p 00000000 00:00 0", false, 0, 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    MemoryMapping mapping;
    ASSERT_EQ(ParseMapsLine(c.line, &mapping), c.parsed);
    if (!c.parsed) continue;
    EXPECT_EQ(mapping.start, c.start);
    EXPECT_EQ(mapping.end, c.end);
    EXPECT_EQ(mapping.readable, c.readable);
    EXPECT_EQ(mapping.writable, c.writable);
    EXPECT_EQ(mapping.anonymous, c.anonymous);
  }
}

}  // namespace
