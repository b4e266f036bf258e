// A DOS program drawn live in the terminal while DOSBox runs it headless,
// taking the terminal's keys.
//
// The relay reads DOSBox's memory (shell/dosbox_memory.h): the BIOS data
// area (mode, cursor, keyboard buffer) in the guest's RAM, and the text page
// straight from DOSBox's video memory, which is found by the nonce the
// launcher's timer puts there; until it is found (or in the monochrome
// mode) the timer's copy is shown, 18 times a second. The screen is
// drawn through the console model and TerminalScreen, as the menu is; the
// keys come through the tty unit's decoder (host/tty.h) and become BIOS
// words by one table (host/pc_keys.h). The screen is looked at every 10 ms,
// more often just after a key and until the first page shows; keys go to
// the tail of the BIOS keyboard buffer, and those that do not fit wait for
// room.
//
// A program with its own keyboard interrupt handler reads the keyboard's
// port, not the buffer, and gets no keys; a graphics mode is named on the
// screen instead. Where DOSBox's memory cannot be read (no right to trace
// it, another layout) the run goes on as without a terminal.
#ifndef QX_SHELL_DOSBOX_LIVE_H
#define QX_SHELL_DOSBOX_LIVE_H

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "host/console.h"
#include "shell/dosbox_memory.h"
#include "shell/dosbox_process.h"

/// The key that stops the program from the terminal (Ctrl-]): every other
/// key, Ctrl-C too, is the program's.
inline constexpr char kLiveStopKey = 0x1D;

/// True when a run can be live: no display, and standard input and output
/// are a terminal of a known type.
bool LiveScreenPossible(bool headless);

class DosboxLive final : public DosboxWatcher {
 public:
  /// `marker` as for DosboxMemory; `program` names it in messages;
  /// `timeout` the time limit asked for (0: none).
  DosboxLive(std::string marker, std::string program, int timeout);
  ~DosboxLive() override;
  DosboxLive(const DosboxLive&) = delete;
  DosboxLive& operator=(const DosboxLive&) = delete;

  bool Poll(int pid) override;
  bool live() const override { return state_ == State::kLive; }
  void Wait(int ms) override;
  int timeout() const override { return timeout_; }

  /// The terminal given back (the live screen ends); idempotent.
  void Stop();
  /// The program was seen in a graphics mode.
  bool saw_graphics() const { return saw_graphics_; }

 private:
  enum class State { kStarting, kLive, kOff };
  void Start(int pid);
  void GoOff();
  bool ReadPage(std::string* page);
  void ShowGraphics(uint8_t mode);
  bool TakeKeys();

  std::string marker_, program_;
  int timeout_;
  State state_ = State::kStarting;
  std::unique_ptr<DosboxMemory> memory_;
  int pid_ = 0;
  int64_t started_ms_ = -1, last_find_ms_ = -1, last_thorough_ms_ = -1, last_locate_ms_ = -1;
  int64_t quick_until_ms_ = -1;
  std::deque<uint16_t> keys_;
  uint64_t presented_ = ~uint64_t{0};  // the console's generation last drawn
  bool first_page_ = false;  // live, its first text page not yet drawn
  bool saw_graphics_ = false;
  int graphics_mode_ = -1;
  ConsoleModel saved_console_;
};

#endif  // QX_SHELL_DOSBOX_LIVE_H
