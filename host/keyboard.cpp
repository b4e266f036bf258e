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
#include "host/keyboard.h"

#include <string_view>
#include <utility>

namespace {

// Longest escape sequence kept; a longer one is still swallowed to its end.
constexpr size_t kMaxSequence = 32;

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
  return {};
}

// A complete CSI sequence: `params` between "Esc [" and `final_byte`. Only
// the first parameter counts; a second one is a modifier (Shift, Ctrl, Alt).
std::string CsiKey(std::string_view params, char final_byte) {
  // Private parameter strings ("?", "<" ...) are reports and mouse events.
  if (!params.empty() && params[0] >= '<' && params[0] <= '?') return {};
  if (final_byte != '~') return CommonFinal(final_byte);
  int n = 0;
  for (char c : params) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    if (n > 999) return {};
  }
  return TildeKey(n);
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

  if (!pending_.empty()) {
    if (byte == kKeyEsc) {
      // A second Esc: the first one stood alone.
      if (pending_.size() == 1) ready_.push_back(Ordinary(kKeyEsc));
      pending_.clear();
    } else if (pending_.size() == 1 && byte != '[' && byte != 'O') {
      // Esc and another key within the wait: what a terminal sends for Alt
      // and that key, which the PC keys here do not have.
      pending_.clear();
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
    ready_.push_back(Ordinary(kKeyEnter));
  } else if (byte == kKeyDelete || byte == kKeyBackspace) {
    ready_.push_back(Ordinary(kKeyBackspace));
  } else if (byte == kKeyTab) {
    ready_.push_back(Ordinary(kKeyTab));
  } else if (byte >= 1 && byte < 128) {
    // Printable ASCII, and the control codes the PC gives for Ctrl and a
    // letter. Bytes of 128 and over are pieces of UTF-8 characters, which
    // no PC key yields.
    ready_.push_back(Ordinary(byte));
  }
}

void KeyDecoder::Timeout(int64_t now_ms) {
  if (!pending_.empty() && now_ms - pending_since_ms_ >= kEscWaitMs) Decode(true);
}

bool KeyDecoder::Next(std::string* key) {
  if (ready_.empty()) return false;
  *key = std::move(ready_.front());
  ready_.pop_front();
  return true;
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
    if (pending_.size() == 1) ready_.push_back(Ordinary(kKeyEsc));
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
      ready_.push_back(ExtendedKeyText(static_cast<uint8_t>(kScanF1 + (last - 'A'))));
    pending_.clear();
    return;
  }

  if (IsFinalByte(last)) {
    std::string_view params(pending_);
    params = params.substr(2, params.size() - 3);
    std::string key =
        kind == '[' ? CsiKey(params, static_cast<char>(last)) : Ss3Key(static_cast<char>(last));
    if (!key.empty()) ready_.push_back(std::move(key));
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
