// The screen read from another process's memory: a child holding a block
// laid out as DOSBox's guest RAM holds the launcher.
#include "shell/dosbox_memory.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "shell/dosbox_launcher.h"

using namespace std::string_literals;

namespace {

TEST(ReadLiveScreen, FindsTheLaunchersCopyByItsMarkerOrNothing) {
  const std::string marker = "Y\x01\x00\x00nonce-12"s;
  std::string screen = std::string("\x03\x50", 2) + std::string(4000, 'S');
  constexpr size_t kBlock = 4 * 1024 * 1024;
  // Somewhere well inside the block, as the launcher lies in guest RAM.
  constexpr size_t kImageAt = 3 * 1024 * 1024 + 0x1230;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  if (child == 0) {
    auto* block = static_cast<char*>(::mmap(nullptr, kBlock, PROT_READ | PROT_WRITE,
                                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    std::memcpy(block + kImageAt + kLauncherSpare, marker.data(), marker.size());
    // The launcher at segment 123h: its image at the guest's 1330h.
    block[kImageAt + kLauncherPsp] = 0x23;
    block[kImageAt + kLauncherPsp + 1] = 0x01;
    std::memcpy(block + kImageAt - 0x1330 + 0x400, "BIOS", 4);  // the guest's 40:0
    std::memcpy(block + kImageAt + kLauncherLive, screen.data(), screen.size());
    char done = 1;
    if (::write(ready[1], &done, 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  char done = 0;
  ASSERT_EQ(::read(ready[0], &done, 1), 1);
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
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(ReadLiveScreen(child, marker), "");  // gone
}

}  // namespace
