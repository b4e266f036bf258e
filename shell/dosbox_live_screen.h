// What the live DOS screen takes from a running program's memory, as pure
// functions over the bytes read: the BIOS data area (256 bytes from 40:00)
// and a text page (4000 bytes of character and attribute), made into the
// console model's cells and cursor; and the keys put at the tail of the
// BIOS keyboard buffer.
#ifndef QX_SHELL_DOSBOX_LIVE_SCREEN_H
#define QX_SHELL_DOSBOX_LIVE_SCREEN_H

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "host/console.h"

/// The BIOS data area's linear address and the bytes of it that are read.
inline constexpr uint32_t kBiosDataAt = 0x400;
inline constexpr size_t kBiosDataSize = 0x100;
/// The bytes of one 80 x 25 text page.
inline constexpr size_t kTextPageSize = 4000;

/// The video mode the BIOS data area names.
uint8_t VideoModeOf(std::string_view bios);
/// True for the text modes (0 to 3, and 7 the monochrome one).
bool IsTextMode(uint8_t mode);
/// Where the shown page starts in video memory, in bytes.
uint16_t PageStartOf(std::string_view bios);

/// `model` shows `page` as the BIOS data area `bios` describes it: 40 or 80
/// columns (the rest blank), the cursor of the active page where it is, with
/// its shape (hidden when the shape says so or it is off the screen).
void FillLiveConsole(std::string_view bios, std::string_view page, ConsoleModel* model);

/// One word to write into the BIOS data area: at `at` (from 40:00).
struct BiosWrite {
  uint16_t at;
  uint16_t word;
};
/// The writes that put the front of `keys` into the keyboard buffer the BIOS
/// data area `bios` describes (its words, then the new tail last, so the
/// program never sees a key before its word is there), as many as fit; those
/// keys are taken from `keys`, the rest wait for room.
std::vector<BiosWrite> KeyBufferWrites(std::string_view bios, std::deque<uint16_t>* keys);

#endif  // QX_SHELL_DOSBOX_LIVE_SCREEN_H
