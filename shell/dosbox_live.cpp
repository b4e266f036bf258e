#include "shell/dosbox_live.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "host/pc_keys.h"
#include "host/terminal.h"
#include "host/terminal_ncurses.h"
#include "host/tty.h"
#include "shell/dosbox_live_screen.h"

namespace {

// How often the screen is looked at, and how often just after a key (for
// this long after it), so that the program's answer shows at once; as often
// until the program's first page is drawn (for at most this long after the
// launcher was found), so that it shows as soon as the timer copies it.
constexpr int kLookMs = 10;
constexpr int kQuickLookMs = 2;
constexpr int kQuickForMs = 60;
constexpr int kFirstPageForMs = 500;
// Finding the launcher in DOSBox's memory: how often it is tried (cheaply,
// where the guest's RAM can be located), when and how often the thorough
// search (tens of MB read) is tried instead, and for how long before the
// run goes on without the live screen. The thorough search waits so as not
// to slow DOSBox's own start where the cheap one works.
constexpr int kFindEveryMs = 5;
constexpr int kThoroughAfterMs = 1000;
constexpr int kThoroughEveryMs = 40;
constexpr int kFindForMs = 2500;
// Finding the video memory (by the nonce the launcher's timer puts there):
// how often, and for how long.
constexpr int kFindVideoEveryMs = 200;
constexpr int kFindVideoForMs = 10000;
// Keys kept while the program reads none.
constexpr size_t kMostKeysWaiting = 4096;

int64_t NowMs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

bool LiveScreenPossible(bool headless) {
  const char* term = std::getenv("TERM");
  return headless && ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO) && term != nullptr &&
         *term != '\0' && std::string_view(term) != "dumb";
}

// Made before DOSBox starts: the terminal is held raw from then on, so that
// keys typed before the screen is live wait for the program unechoed.
DosboxLive::DosboxLive(std::string marker, std::string program, int timeout)
    : marker_(std::move(marker)), program_(std::move(program)), timeout_(timeout) {
  HoldTty();
}

DosboxLive::~DosboxLive() { Stop(); }

void DosboxLive::Stop() {
  ReleaseTtyHold();
  if (state_ != State::kLive) return;
  state_ = State::kOff;
  StopTerminal();
  TheConsole() = saved_console_;
}

// The run goes on as without a terminal, whose modes are given back.
void DosboxLive::GoOff() {
  state_ = State::kOff;
  ReleaseTtyHold();
}

// The launcher is looked for until found; then the terminal is taken.
void DosboxLive::Start(int pid) {
  int64_t now = NowMs();
  if (started_ms_ < 0) started_ms_ = now;
  if (last_find_ms_ >= 0 && now - last_find_ms_ < kFindEveryMs) return;
  last_find_ms_ = now;
  if (!memory_ || pid != pid_) memory_ = std::make_unique<DosboxMemory>(pid, marker_);
  pid_ = pid;
  bool thorough = now - started_ms_ >= kThoroughAfterMs &&
                  (last_thorough_ms_ < 0 || now - last_thorough_ms_ >= kThoroughEveryMs);
  if (thorough) last_thorough_ms_ = now;
  std::string bios;
  if (!memory_->Find(thorough) || !memory_->Read(kBiosDataAt, kBiosDataSize, &bios)) {
    if (now - started_ms_ >= kFindForMs) GoOff();
    return;
  }
  saved_console_ = TheConsole();
  std::string error;
  // Esc is the program's: a terminal too small says how to stop it instead.
  if (!StartTerminal(NcursesTerminal(), &error,
                     "Keys still reach " + program_ + "; Ctrl-] stops it.")) {
    GoOff();
    return;
  }
  TheConsole().Clear();
  state_ = State::kLive;
  quick_until_ms_ = now + kFirstPageForMs;
  first_page_ = true;
}

// The shown text page: from the video memory once it is found (looked for
// a while, every so often, from the second frame on: the first, from the
// timer's copy, is not held up by the search), else the timer's copy. False
// when neither can be read.
bool DosboxLive::ReadPage(std::string* page) {
  int64_t now = NowMs();
  bool drawn = presented_ != ~uint64_t{0};
  if (drawn && !memory_->video_found() && now - started_ms_ < kFindVideoForMs &&
      (last_locate_ms_ < 0 || now - last_locate_ms_ >= kFindVideoEveryMs)) {
    last_locate_ms_ = now;
    memory_->FindVideo();
  }
  std::string screen = memory_->CurrentScreen();
  if (screen.size() != 2 + kTextPageSize) return false;
  page->assign(screen, 2, kTextPageSize);
  return true;
}

void DosboxLive::ShowGraphics(uint8_t mode) {
  saw_graphics_ = true;
  if (graphics_mode_ == mode) return;
  graphics_mode_ = mode;
  ConsoleModel& model = TheConsole();
  model.Clear();
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02Xh", mode);
  model.SetCursor(false, 6, 7);
  model.Move(11, 3);
  model.Write(program_ + " is in graphics mode " + hex + ", which a terminal cannot show.", false);
  model.Move(13, 3);
  model.Write("Keys still reach it; Ctrl-] stops it. With a display it runs in a window.", false);
}

// The terminal's keys into the queue; false for the stop key.
bool DosboxLive::TakeKeys() {
  for (;;) {
    ConsoleInput input = TakeTtyInput();
    if (input.key.empty()) {
      if (input.mouse.kind == MouseEvent::Kind::kNone) return true;
      continue;
    }
    if (input.key.size() == 1 && input.key[0] == kLiveStopKey) return false;
    uint16_t word = BiosKeyOf(input.key);
    if (word == 0) continue;
    if (keys_.size() < kMostKeysWaiting)
      keys_.push_back(word);
    else
      Bell();
    quick_until_ms_ = NowMs() + kQuickForMs;
  }
}

bool DosboxLive::Poll(int pid) {
  if (state_ == State::kStarting) Start(pid);
  if (state_ != State::kLive) return true;
  if (!TakeKeys()) return false;
  std::string bios;
  if (!memory_->Read(kBiosDataAt, kBiosDataSize, &bios)) return true;
  if (!keys_.empty())
    for (const BiosWrite& write : KeyBufferWrites(bios, &keys_)) {
      char word[2] = {static_cast<char>(write.word & 0xFF), static_cast<char>(write.word >> 8)};
      memory_->Write(kBiosDataAt + write.at, std::string_view(word, 2));
    }
  uint8_t mode = VideoModeOf(bios);
  std::string page;
  if (!IsTextMode(mode)) {
    ShowGraphics(mode);
  } else if (ReadPage(&page)) {
    graphics_mode_ = -1;
    if (first_page_) quick_until_ms_ = NowMs() + kQuickForMs;
    first_page_ = false;
    FillLiveConsole(bios, page, &TheConsole());
  }
  // Only a change is drawn (a resize or Ctrl-L redraws by itself).
  if (TheConsole().generation() != presented_) {
    PresentConsole();
    presented_ = TheConsole().generation();
  }
  return true;
}

void DosboxLive::Wait(int ms) {
  int64_t now = NowMs();
  int look = state_ == State::kOff        ? ms
             : state_ == State::kStarting ? kFindEveryMs
             : now < quick_until_ms_   ? kQuickLookMs
                                       : kLookMs;
  ms = std::max(0, std::min(ms, look));
  if (state_ != State::kLive) {
    if (ms > 0) ::poll(nullptr, 0, ms);
    return;
  }
  struct pollfd in {
    STDIN_FILENO, POLLIN, 0
  };
  ::poll(&in, 1, ms);
}
