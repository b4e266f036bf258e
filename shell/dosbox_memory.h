// Reading and writing a running DOSBox's emulated memory from the host: the
// screen the launcher's timer keeps copying, and the BIOS data area (the
// cursor, the keyboard buffer).
//
// DOSBox keeps the guest's RAM in one block of its own memory, which the C
// library maps by itself: a page-aligned chunk (a 16-byte header, then the
// RAM) at the top of an anonymous writable mapping or among the chunks
// mapped below it. That block is located first, cheaply, by its size and the
// BIOS date at F000:FFF5; the launcher, which carries 8 bytes of the run's
// own (its nonce) at a fixed place, is then looked for in the guest's
// conventional memory only. Where the block cannot be located so (another
// layout), a thorough search looks for the launcher in all of DOSBox's
// larger writable mappings. The copy of the screen lies at a fixed distance
// from the launcher's bytes, and its segment, which it stores beside them,
// gives where the guest's address 0 is. Reading needs the right to trace DOSBox, which a parent has
// over its child; anything that does not fit (no right, no such bytes)
// gives nothing, never a wrong screen.
#ifndef QX_SHELL_DOSBOX_MEMORY_H
#define QX_SHELL_DOSBOX_MEMORY_H

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

class DosboxMemory {
 public:
  /// `marker`: the launcher's bytes from kLauncherSpare to the end of its
  /// nonce (which stay as qx wrote them).
  DosboxMemory(pid_t pid, std::string marker) : pid_(pid), marker_(std::move(marker)) {}

  /// Looks for the launcher: in the guest's conventional memory once the
  /// guest's RAM has been located (which each call tries, cheaply), else,
  /// when `thorough`, in all of DOSBox's larger mappings (tens of MB read).
  /// True once it has been found.
  bool Find(bool thorough = true);
  bool found() const { return image_ != 0; }
  /// The guest's RAM has been located by its size and BIOS date.
  bool guest_located() const { return guest_ != 0; }

  /// The launcher's copy of the screen (mode, columns, then 4000 bytes);
  /// "" when it cannot be read or the timer has not copied it yet.
  std::string Screen() const;
  /// Looks for DOSBox's video memory by the nonce the launcher's timer puts
  /// there in a colour text mode (accepted only where the page shown there
  /// is the launcher's copy); true once it has been found.
  bool FindVideo();
  bool video_found() const { return video_ != 0; }
  /// The screen as it is this moment, in Screen()'s form: from the video
  /// memory (the page the BIOS shows) in a colour text mode once it has been
  /// found, else the launcher's copy.
  std::string CurrentScreen() const;
  /// `size` bytes of the guest's memory from linear address `at`.
  bool Read(uint32_t at, size_t size, std::string* bytes) const;
  /// Writes `bytes` at the guest's linear address `at`.
  bool Write(uint32_t at, std::string_view bytes) const;

 private:
  bool LocateGuest();
  bool FindInGuest();

  pid_t pid_;
  std::string marker_;
  unsigned long image_ = 0;  // the launcher's image in DOSBox's address space
  unsigned long guest_ = 0;  // the guest's address 0 there
  unsigned long video_ = 0;  // B800:0000 there
};

/// One line of /proc/PID/maps: a mapping's addresses and what it is.
struct MemoryMapping {
  unsigned long start = 0, end = 0;
  bool readable = false, writable = false;
  bool anonymous = false;  // no file, no name such as [heap] or [stack]
};
/// False for a line that is not a mapping's.
bool ParseMapsLine(std::string_view line, MemoryMapping* mapping);

/// The launcher's copy of the screen in DOSBox `pid` (see DosboxMemory); ""
/// when it cannot be read.
std::string ReadLiveScreen(pid_t pid, std::string_view marker);

#endif  // QX_SHELL_DOSBOX_MEMORY_H
