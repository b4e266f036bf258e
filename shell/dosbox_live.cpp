#include "shell/dosbox_live.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "host/key_codes.h"
#include "shell/dosbox_screen.h"

namespace {

// How long the program may take to appear in DOSBox's memory, and how often
// it is looked for meanwhile (each look reads DOSBox's larger mappings).
constexpr int64_t kFindForMs = 5000;
constexpr int64_t kFindEveryMs = 100;
// The video memory is looked for as long and as often; until it is found
// (or when it is not), the screen comes from the launcher's copy, up to a
// timer tick old.
constexpr int64_t kFindVideoForMs = 10000;
constexpr int64_t kFindVideoEveryMs = 200;
// The BIOS data area: the keyboard buffer's head and tail, its bounds, the
// cursor of page 0 and its shape.
constexpr uint32_t kBiosData = 0x400;
constexpr uint32_t kKeyHead = 0x41A, kKeyTail = 0x41C, kKeyStart = 0x480, kKeyEnd = 0x482;
constexpr uint32_t kCursor = 0x450, kCursorShape = 0x460;
constexpr size_t kRows = 25, kColumns = 80;

int64_t NowMs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

uint16_t Word(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                               static_cast<uint8_t>(bytes[at + 1]) << 8);
}

bool IsText(std::string_view screen) {
  int mode = static_cast<uint8_t>(screen[0]) & 0x7F;
  return mode <= 3 || mode == 7;
}

}  // namespace

uint16_t BiosKeyOfKeyText(std::string_view key) {
  if (key.size() == 2 && key[0] == '\0') return static_cast<uint16_t>(static_cast<uint8_t>(key[1]) << 8);
  if (key.size() != 1) return 0;
  auto c = static_cast<uint8_t>(key[0]);
  // The scan code of each key of a US keyboard, by what it gives unshifted
  // and shifted.
  static constexpr std::string_view kPlain[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`",
                                                "\\zxcvbnm,./"};
  static constexpr std::string_view kShifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~",
                                                  "|ZXCVBNM<>?"};
  static constexpr uint8_t kFirstScan[] = {2, 16, 30, 43};
  if (c == kKeyEnter) return 0x1C0D;
  if (c == kKeyEsc) return 0x011B;
  if (c == kKeyBackspace) return 0x0E08;
  if (c == kKeyTab) return 0x0F09;
  if (c == ' ') return 0x3920;
  if (c >= 1 && c <= 26) c = static_cast<uint8_t>(c - 1 + 'a');  // Ctrl and a letter
  for (size_t row = 0; row < 4; ++row) {
    size_t at = kPlain[row].find(static_cast<char>(c));
    if (at == std::string_view::npos) at = kShifted[row].find(static_cast<char>(c));
    if (at != std::string_view::npos)
      return static_cast<uint16_t>((kFirstScan[row] + at) << 8 | static_cast<uint8_t>(key[0]));
  }
  return static_cast<uint8_t>(key[0]);
}

size_t TerminalOnlyKey(std::string_view bytes, uint16_t* key) {
  if (bytes.size() < 2 || bytes[0] != '\x1b') return 0;
  for (auto [sequence, word] : {std::pair<std::string_view, uint16_t>{"\x1b[23~", 0x8500},
                                {"\x1b[24~", 0x8600}}) {
    if (bytes.substr(0, sequence.size()) == sequence) {
      *key = word;
      return sequence.size();
    }
  }
  char c = bytes[1];
  if (c == 'O') return 0;  // Esc O begins an escape sequence (F1, keypad keys)
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (c >= '1' && c <= '9') {
    *key = static_cast<uint16_t>((0x78 + (c - '1')) << 8);  // Alt and 1 to 9
  } else if (c == '0') {
    *key = 0x8100;
  } else if (c >= 'a' && c <= 'z') {
    *key = static_cast<uint16_t>(BiosKeyOfKeyText(std::string(1, c)) & 0xFF00);
  } else {
    return 0;
  }
  return 2;
}

std::string ScreenUpdate(std::string_view before, std::string_view after, bool utf8,
                         bool colour) {
  std::string out;
  for (size_t row = 0; row < kRows; ++row) {
    size_t at = 2 + row * kColumns * 2;
    std::string_view cells = after.substr(at, kColumns * 2);
    if (before.size() == after.size() && before.substr(at, kColumns * 2) == cells) continue;
    out += "\x1b[" + std::to_string(row + 1) + ";1H" + (colour ? "\x1b[0m" : "") +
           CellsForTerminal(cells, utf8, colour);
  }
  return out;
}

DosboxLive::DosboxLive(pid_t pid, std::string marker, std::string program, bool utf8,
                       bool colour)
    : memory_(pid, std::move(marker)),
      program_(std::move(program)),
      utf8_(utf8),
      colour_(colour),
      started_ms_(NowMs()) {}

DosboxLive::~DosboxLive() {
  if (drawing_) Out("\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l");
  if (raw_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
}

void DosboxLive::Out(std::string_view text) const {
  while (!text.empty()) {
    ssize_t put = ::write(STDOUT_FILENO, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    text.remove_prefix(static_cast<size_t>(put));
  }
}

// The keys as they come, each byte on its own (no line editing, no echo);
// Ctrl-C still raises SIGINT. The alternate screen, cleared.
void DosboxLive::Start() {
  if (::tcgetattr(STDIN_FILENO, &saved_) == 0) {
    struct termios raw = saved_;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    raw_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  Out("\x1b[?1049h\x1b[0m\x1b[2J");
  drawing_ = true;
}

bool DosboxLive::Poll() {
  if (given_up_) return false;
  int64_t now = NowMs();
  if (!memory_.found()) {
    if (now < next_find_ms_) return true;
    next_find_ms_ = now + kFindEveryMs;
    if (!memory_.Find()) {
      given_up_ = now - started_ms_ > kFindForMs;
      return !given_up_;
    }
    Start();
  }
  if (now < started_ms_ + kFindVideoForMs && now >= next_find_video_ms_) {
    next_find_video_ms_ = now + kFindVideoEveryMs;
    memory_.FindVideo();
  }
  TakeKeys(now);
  Draw();
  return true;
}

void DosboxLive::TakeKeys(int64_t now_ms) {
  char bytes[256];
  ssize_t got = raw_ ? ::read(STDIN_FILENO, bytes, sizeof bytes) : 0;
  ConsoleInput input;
  auto take_decoded = [&] {
    while (decoder_.Next(&input))
      if (uint16_t key = BiosKeyOfKeyText(input.key); key != 0) keys_.push_back(key);
  };
  std::string_view read(bytes, got > 0 ? static_cast<size_t>(got) : 0);
  // A terminal sends Alt and a key, and F11 or F12, in one write; the menu's
  // decoder has no PC key for them, the BIOS has.
  while (!read.empty()) {
    uint16_t key = 0;
    if (size_t used = TerminalOnlyKey(read, &key); used > 0) {
      take_decoded();
      keys_.push_back(key);
      read.remove_prefix(used);
      continue;
    }
    decoder_.Add(static_cast<uint8_t>(read.front()), now_ms);
    read.remove_prefix(1);
  }
  decoder_.Timeout(now_ms);
  take_decoded();
  if (keys_.empty()) return;
  std::string bios;
  if (!memory_.Read(kBiosData, 0x90, &bios)) return;
  uint16_t head = Word(bios, kKeyHead - kBiosData), tail = Word(bios, kKeyTail - kBiosData);
  uint16_t start = Word(bios, kKeyStart - kBiosData), end = Word(bios, kKeyEnd - kBiosData);
  if (start < 0x1E || end <= start || end > 0x100) start = 0x1E, end = 0x3E;
  while (!keys_.empty()) {
    uint16_t next = static_cast<uint16_t>(tail + 2 >= end ? start : tail + 2);
    if (next == head) break;  // full: the rest waits
    char word[2] = {static_cast<char>(keys_.front() & 0xFF), static_cast<char>(keys_.front() >> 8)};
    if (!memory_.Write(kBiosData + tail, std::string_view(word, 2))) return;
    keys_.pop_front();
    tail = next;
  }
  char word[2] = {static_cast<char>(tail & 0xFF), static_cast<char>(tail >> 8)};
  memory_.Write(kKeyTail, std::string_view(word, 2));
}

void DosboxLive::Draw() {
  std::string screen = memory_.CurrentScreen();
  if (screen.empty()) return;
  struct winsize size {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
      (size.ws_col < kColumns || size.ws_row < kRows)) {
    if (shown_ != "small")
      Out("\x1b[0m\x1b[2J\x1b[H(the terminal is smaller than 80 x 25: " + program_ +
          " runs on unseen, and its keys still reach it; enlarge the terminal)");
    shown_ = "small";
    return;
  }
  if (!IsText(screen)) {
    if (shown_ != "graphics")
      Out("\x1b[0m\x1b[2J\x1b[H(" + program_ +
          " uses a graphics mode, which the terminal cannot show; with a display it runs in a"
          " window)");
    shown_ = "graphics";
    return;
  }
  bool drawn = shown_.size() == screen.size();
  if (!drawn) Out("\x1b[0m\x1b[2J");
  std::string update = ScreenUpdate(drawn ? shown_ : "", screen, utf8_, colour_);
  if (!drawn) cursor_.clear();
  shown_ = screen;
  std::string cursor;
  std::string bios;
  if (memory_.Read(kCursor, 0x12, &bios)) {
    int column = static_cast<uint8_t>(bios[0]), row = static_cast<uint8_t>(bios[1]);
    int end = static_cast<uint8_t>(bios[kCursorShape - kCursor]);
    int first = static_cast<uint8_t>(bios[kCursorShape - kCursor + 1]);
    bool hidden = (first & 0x20) != 0 || row >= static_cast<int>(kRows);
    cursor = hidden ? "\x1b[?25l"
                    : std::string((first & 0x1F) <= 2 && end > 4 ? "\x1b[2 q" : "\x1b[4 q") +
                          "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) +
                          "H\x1b[?25h";
  }
  if (update.empty() && cursor == cursor_) return;
  cursor_ = cursor;
  Out("\x1b[?25l" + update + cursor);
}
