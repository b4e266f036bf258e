// The keyboard decoder: turns what a terminal sends for a key into the key
// text the PC keyboard gives.
//
// A terminal sends ordinary keys as their bytes and the cursor and function
// keys as escape sequences: CSI (Esc "[", parameters, a final byte) or SS3
// (Esc "O" and a final byte), with an optional modifier parameter that is
// ignored here. The PC gives an ordinary key as its character code and an
// extended key as code 0 followed by its scan code. A lone Esc cannot be told
// from the start of a sequence until kEscWaitMs have passed with nothing
// after it. A sequence that names no key here is swallowed whole, so none of
// its bytes ever arrives as a key.
//
// A terminal with mouse reporting on sends a button press or a turn of the
// wheel as "Esc [ < button ; column ; row M" (the SGR form; "m" is a
// release), or in the classic X10 form as "Esc [ M" and three bytes, each the
// button, the column and the row plus 32. Button 0 is the left one, 64 and
// 65 the wheel; 4, 8 and 16 add Shift, Alt and Ctrl, 32 a move.
#include "host/keyboard.h"

#include "host/pc_keys.h"

#include <string_view>
#include <utility>

namespace {

// Longest escape sequence kept; a longer one is still swallowed to its end.
constexpr size_t kMaxSequence = 32;

// An X10 mouse report: this head, then three bytes.
constexpr char kX10Head[] = "\x1b[M";
constexpr size_t kX10Size = 6;

// Mouse button numbers and flags.
constexpr int kButtonMask = 3;
constexpr int kLeftButton = 0;
constexpr int kMoveFlag = 32;
constexpr int kWheelFlag = 64;
constexpr int kWheelUp = 0;
constexpr int kWheelDown = 1;
constexpr int kModifierFlags = 4 | 8 | 16;

// The numbers of an SGR mouse report, "button;column;row"; false when it
// does not hold three of them.
bool ParseSgrMouse(std::string_view params, int* numbers) {
  int count = 0;
  int value = -1;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value * 10) + (c - '0');
      if (value > 99999) return false;
    } else if (c == ';' && value >= 0 && count < 2) {
      numbers[count++] = value;
      value = -1;
    } else {
      return false;
    }
  }
  if (value < 0 || count != 2) return false;
  numbers[2] = value;
  return true;
}

std::string Ordinary(uint8_t code) { return std::string(1, static_cast<char>(code)); }

// Final bytes shared by the CSI and SS3 forms: the arrows, Home and End, and
// F1 to F4 ("P" to "S").
std::string CommonFinal(char final_byte) {
  switch (final_byte) {
    case 'A':
      return ExtendedKeyText(kScanUp);
    case 'B':
      return ExtendedKeyText(kScanDown);
    case 'C':
      return ExtendedKeyText(kScanRight);
    case 'D':
      return ExtendedKeyText(kScanLeft);
    case 'H':
      return ExtendedKeyText(kScanHome);
    case 'F':
      return ExtendedKeyText(kScanEnd);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return ExtendedKeyText(static_cast<uint8_t>(kScanF1 + (final_byte - 'P')));
    default:
      return {};
  }
}

// The keys of "Esc [ n ~" by n: the editing keys (7 and 8 are rxvt's Home
// and End) and the function keys, whose numbers skip 16.
std::string TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return ExtendedKeyText(kScanHome);
    case 2:
      return ExtendedKeyText(kScanIns);
    case 3:
      return ExtendedKeyText(kScanDel);
    case 4:
    case 8:
      return ExtendedKeyText(kScanEnd);
    case 5:
      return ExtendedKeyText(kScanPgUp);
    case 6:
      return ExtendedKeyText(kScanPgDn);
    default:
      break;
  }
  if (n >= 11 && n <= 15) return ExtendedKeyText(static_cast<uint8_t>(kScanF1 + (n - 11)));
  if (n >= 17 && n <= 21) return ExtendedKeyText(static_cast<uint8_t>(kScanF1 + 5 + (n - 17)));
  if (n == 23) return ExtendedKeyText(kScanF11);
  if (n == 24) return ExtendedKeyText(kScanF12);
  return {};
}

// A complete CSI sequence: `params` between "Esc [" and `final_byte`. The
// first parameter names the key; a second one is a modifier (Shift, Ctrl,
// Alt), which gives the key the PC's code for it with those held.
std::string CsiKey(std::string_view params, char final_byte) {
  // Private parameter strings ("?", "<" ...) are reports and mouse events.
  if (!params.empty() && params[0] >= '<' && params[0] <= '?') return {};
  int numbers[2] = {0, 0};
  size_t count = 0;
  for (char c : params) {
    if (c == ';') {
      if (++count == 2) break;
      continue;
    }
    if (c < '0' || c > '9') break;
    numbers[count] = numbers[count] * 10 + (c - '0');
    if (numbers[count] > 999) return {};
  }
  std::string key = final_byte == '~' ? TildeKey(numbers[0]) : CommonFinal(final_byte);
  if (key.size() == 2 && count >= 1)
    key[1] = static_cast<char>(ModifiedScan(static_cast<uint8_t>(key[1]), numbers[1]));
  return key;
}

// A complete SS3 sequence. Besides the common keys, a keypad in application
// mode sends Enter as "M" and its digits and operators as "j" to "y".
std::string Ss3Key(char final_byte) {
  if (final_byte == 'M') return Ordinary(kKeyEnter);
  if (final_byte >= 'j' && final_byte <= 'y')
    return Ordinary(static_cast<uint8_t>("*+,-./0123456789"[final_byte - 'j']));
  return CommonFinal(final_byte);
}

bool IsParameterByte(uint8_t b) { return b >= 0x20 && b <= 0x3F; }
bool IsFinalByte(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

}  // namespace

void KeyDecoder::Add(uint8_t byte, int64_t now_ms) {
  // An Esc whose wait ran out before this byte came stands on its own.
  if (!pending_.empty() && now_ms - pending_since_ms_ >= kEscWaitMs) Decode(true);

  if (pending_.size() >= 3 && pending_.size() < kX10Size && pending_.compare(0, 3, kX10Head) == 0) {
    // The three bytes of an X10 mouse report can be any value.
    pending_ += static_cast<char>(byte);
    pending_since_ms_ = now_ms;
    if (pending_.size() == kX10Size) {
      auto at = [this](size_t i) { return static_cast<uint8_t>(pending_[i]) - 32; };
      int button = at(3);
      Mouse(button, at(4), at(5), (button & 3) != 3, now_ms);
      pending_.clear();
    }
    return;
  }

  if (!pending_.empty()) {
    if (byte == kKeyEsc) {
      // A second Esc: the first one stood alone.
      if (pending_.size() == 1) Key(Ordinary(kKeyEsc));
      pending_.clear();
    } else if (pending_.size() == 1 && byte != '[' && byte != 'O') {
      // Esc and another key within the wait: what a terminal sends for Alt
      // and that key, given as the PC gives it (nothing when it has none).
      pending_.clear();
      std::string alt = AltKeyText(byte);
      if (!alt.empty()) Key(std::move(alt));
      return;
    } else if (byte < 0x20 || byte > 0x7E) {
      // No escape sequence holds this byte: the broken sequence is dropped
      // and the byte counts on its own.
      pending_.clear();
    } else {
      // Each byte of a sequence gives the next one the full wait.
      pending_ += static_cast<char>(byte);
      pending_since_ms_ = now_ms;
      Decode(false);
      return;
    }
  }

  if (byte == kKeyEsc) {
    pending_.assign(1, static_cast<char>(kKeyEsc));
    pending_since_ms_ = now_ms;
  } else if (byte == kKeyEnter || byte == kKeyLineFeed) {
    Key(Ordinary(kKeyEnter));
  } else if (byte == kKeyDelete || byte == kKeyBackspace) {
    Key(Ordinary(kKeyBackspace));
  } else if (byte == kKeyTab) {
    Key(Ordinary(kKeyTab));
  } else if (byte >= 1 && byte < 128) {
    // Printable ASCII, and the control codes the PC gives for Ctrl and a
    // letter. Bytes of 128 and over are pieces of UTF-8 characters, which
    // no PC key yields.
    Key(Ordinary(byte));
  }
}

void KeyDecoder::Timeout(int64_t now_ms) {
  if (!pending_.empty() && now_ms - pending_since_ms_ >= kEscWaitMs) Decode(true);
}

bool KeyDecoder::Next(ConsoleInput* input) {
  if (ready_.empty()) return false;
  *input = std::move(ready_.front());
  ready_.pop_front();
  return true;
}

void KeyDecoder::Key(std::string key) { ready_.push_back(ConsoleInput{std::move(key), {}}); }

// One mouse report: `button` with its flags, at (col, row) from 1, pressed
// or released, at `at_ms`. Only left presses and the wheel are events.
void KeyDecoder::Mouse(int button, int col, int row, bool press, int64_t at_ms) {
  if (!press || col < 1 || row < 1 || (button & kMoveFlag) != 0) return;
  button &= ~kModifierFlags;
  MouseEvent event;
  event.row = row;
  event.col = col;
  if ((button & kWheelFlag) != 0) {
    if (button == (kWheelFlag | kWheelUp))
      event.kind = MouseEvent::Kind::kWheelUp;
    else if (button == (kWheelFlag | kWheelDown))
      event.kind = MouseEvent::Kind::kWheelDown;
    else
      return;
  } else if ((button & kButtonMask) == kLeftButton && button < kWheelFlag) {
    bool again = last_click_.at_ms >= 0 && at_ms - last_click_.at_ms < kDoubleClickMs &&
                 last_click_.row == row && last_click_.col == col;
    event.kind = again ? MouseEvent::Kind::kDoubleClick : MouseEvent::Kind::kClick;
    // A double click ends the pair: a third press starts a new one.
    last_click_.at_ms = again ? -1 : at_ms;
    last_click_.row = row;
    last_click_.col = col;
  } else {
    return;
  }
  ready_.push_back(ConsoleInput{{}, event});
}

int64_t KeyDecoder::WaitMs(int64_t now_ms) const {
  if (pending_.empty()) return -1;
  int64_t left = pending_since_ms_ + kEscWaitMs - now_ms;
  return left < 0 ? 0 : left;
}

// Looks at the pending bytes, which start with Esc: emits the key once the
// sequence is complete, drops it when it names no key, or waits for more.
// `timed_out`: nothing more came in time, so what is pending is all there is.
void KeyDecoder::Decode(bool timed_out) {
  if (timed_out) {
    // A lone Esc is the Esc key; an unfinished sequence is dropped.
    if (pending_.size() == 1) Key(Ordinary(kKeyEsc));
    pending_.clear();
    return;
  }
  // Add keeps only "Esc [" and "Esc O" sequences past their second byte.
  if (pending_.size() < 3) return;
  const char kind = pending_[1];
  auto last = static_cast<uint8_t>(pending_.back());

  // The Linux console sends F1 to F5 as "Esc [ [" and "A" to "E".
  if (kind == '[' && pending_[2] == '[') {
    if (pending_.size() < 4) return;
    if (last >= 'A' && last <= 'E')
      Key(ExtendedKeyText(static_cast<uint8_t>(kScanF1 + (last - 'A'))));
    pending_.clear();
    return;
  }

  if (IsFinalByte(last)) {
    std::string_view params(pending_);
    params = params.substr(2, params.size() - 3);
    if (kind == '[' && params.empty() && last == 'M') {
      // The head of an X10 mouse report: its three bytes follow.
      return;
    }
    int numbers[3];
    if (kind == '[' && (last == 'M' || last == 'm') && !params.empty() && params[0] == '<') {
      if (ParseSgrMouse(params.substr(1), numbers))
        Mouse(numbers[0], numbers[1], numbers[2], last == 'M', pending_since_ms_);
      pending_.clear();
      return;
    }
    std::string key =
        kind == '[' ? CsiKey(params, static_cast<char>(last)) : Ss3Key(static_cast<char>(last));
    if (!key.empty()) Key(std::move(key));
    pending_.clear();
    return;
  }
  if (!IsParameterByte(last)) {
    pending_.clear();
    return;
  }
  // Parameters go on. A runaway sequence keeps only its head, marked private
  // so that it names no key, and is dropped when its final byte comes.
  if (pending_.size() > kMaxSequence) pending_.assign({static_cast<char>(kKeyEsc), kind, '?'});
}
