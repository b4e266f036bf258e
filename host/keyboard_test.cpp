// The keyboard decoder: terminal bytes to DOS key texts and mouse events,
// with the time passed in.
#include "host/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Key texts in a readable form: extended keys by name in braces, control
// codes in angle brackets, printable characters as themselves.
std::string Show(const std::string& key) {
  if (key.size() == 2 && key[0] == '\0') {
    auto scan = static_cast<uint8_t>(key[1]);
    switch (scan) {
      case kScanUp:
        return "{Up}";
      case kScanDown:
        return "{Down}";
      case kScanLeft:
        return "{Left}";
      case kScanRight:
        return "{Right}";
      case kScanHome:
        return "{Home}";
      case kScanEnd:
        return "{End}";
      case kScanPgUp:
        return "{PgUp}";
      case kScanPgDn:
        return "{PgDn}";
      case kScanIns:
        return "{Ins}";
      case kScanDel:
        return "{Del}";
      default:
        break;
    }
    if (scan >= kScanF1 && scan < kScanF1 + 10)
      return "{F" + std::to_string(scan - kScanF1 + 1) + "}";
    return "{scan " + std::to_string(scan) + "}";
  }
  if (key.size() != 1) return "{bad key of " + std::to_string(key.size()) + " bytes}";
  auto c = static_cast<uint8_t>(key[0]);
  if (c >= 32 && c < 127) return key;
  return "<" + std::to_string(c) + ">";
}

// A mouse event as "{click ROW,COL}" and the like.
std::string Show(const MouseEvent& mouse) {
  const char* kind = "none";
  switch (mouse.kind) {
    case MouseEvent::Kind::kClick:
      kind = "click";
      break;
    case MouseEvent::Kind::kDoubleClick:
      kind = "double";
      break;
    case MouseEvent::Kind::kWheelUp:
      kind = "wheel up";
      break;
    case MouseEvent::Kind::kWheelDown:
      kind = "wheel down";
      break;
    case MouseEvent::Kind::kNone:
      break;
  }
  return std::string("{") + kind + " " + std::to_string(mouse.row) + "," +
         std::to_string(mouse.col) + "}";
}

std::string Drain(KeyDecoder& decoder) {
  std::string out;
  ConsoleInput input;
  while (decoder.Next(&input)) out += input.key.empty() ? Show(input.mouse) : Show(input.key);
  return out;
}

struct DecodeCase {
  const char* bytes;
  const char* at_once;     // keys ready as soon as the bytes are in
  const char* after_wait;  // further keys once the Esc wait has passed
};

// Bytes that all arrive at once. Complete sequences are keys at once; only a
// trailing Esc waits.
const DecodeCase kCases[] = {
    // Cursor keys in both forms, and with modifiers: the PC's code for the
    // key held so (Ctrl-Up 141, Alt-PgUp 153, Ctrl-Left 115; Shift-Left is Left).
    {"\x1b[A\x1b[B\x1b[C\x1b[D", "{Up}{Down}{Right}{Left}", ""},
    {"\x1bOA\x1bOB\x1bOC\x1bOD", "{Up}{Down}{Right}{Left}", ""},
    {"\x1b[1;5A\x1b[1;2D\x1b[5;3~\x1b[1;5D", "{scan 141}{Left}{scan 153}{scan 115}", ""},
    // Home and End in every form terminals use.
    {"\x1b[H\x1b[F\x1bOH\x1bOF", "{Home}{End}{Home}{End}", ""},
    {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", "{Home}{End}{Home}{End}", ""},
    {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "{Ins}{Del}{PgUp}{PgDn}", ""},
    // Function keys: SS3 and CSI forms, and the Linux console's.
    {"\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[1;2P", "{F1}{F2}{F3}{F4}{scan 84}", ""},
    {"\x1b[15;5~\x1b[24;3~\x1b[21;2~", "{scan 98}{scan 140}{scan 93}", ""},
    {"\x1b[11~\x1b[15~\x1b[17~\x1b[21~", "{F1}{F5}{F6}{F10}", ""},
    {"\x1b[[A\x1b[[E", "{F1}{F5}", ""},
    // Ordinary keys: Enter from CR or LF, Backspace from DEL or BS.
    {"\r\n\x7f\x08\t", "<13><13><8><8><9>", ""},
    {" az~AZ09", " az~AZ09", ""},
    {"\x01\x1a", "<1><26>", ""},
    {"\x1bOM\x1bOp\x1bOy", "<13>09", ""},
    // UTF-8 characters are no PC key: their bytes are dropped.
    {"a\303\251b\342\202\254", "ab", ""},
    // Sequences that name no key are swallowed whole.
    {"\x1b[200~x\x1b[22~y", "xy", ""},
    {"\x1b[?1;2c\x1b[Z\x1b[I", "", ""},
    {"\x1b[99999999~z", "z", ""},
    // F11 and F12; Alt and a key as the PC gives it (Alt and a key it has
    // no code for is dropped).
    {"\x1b[23~\x1b[24~", "{scan 133}{scan 134}", ""},
    {"\x1bx\x1b" "1\x1b" "0\x1b=\x1b\177\x1b;q", "{scan 45}{scan 120}{scan 129}{scan 131}q", ""},
    // A sequence broken by a control byte is dropped; the byte counts.
    {"\x1b[1\r", "<13>", ""},
    // Two Escs: the first stood alone.
    {"\x1b\x1b[A", "<27>{Up}", ""},
    // A lone Esc, and an unfinished sequence, wait.
    {"\x1b", "", "<27>"},
    {"x\x1b[", "x", ""},
    {"\x1bO", "", ""},
    // The mouse in the SGR form: left presses and the wheel, with the
    // modifiers ignored; releases, moves, the other buttons, the horizontal
    // wheel and broken reports give nothing.
    {"a\x1b[<0;10;5Mb\x1b[<0;10;5m", "a{click 5,10}b", ""},
    {"\x1b[<64;3;4M\x1b[<65;3;4M\x1b[<16;200;60M", "{wheel up 4,3}{wheel down 4,3}{click 60,200}",
     ""},
    {"\x1b[<1;1;1M\x1b[<2;1;1M\x1b[<32;1;1M\x1b[<66;1;1M\x1b[<0;0;1M", "", ""},
    {"\x1b[<0;10M\x1b[<0;1;2;3M\x1b[<;1;1M\x1b[<0;1;1~x", "x", ""},
    // The X10 form: three bytes of button, column and row plus 32, any value
    // (a column past 95 is a byte past 127); 3 is a release.
    {"\x1b[M !!x\x1b[M#!!\x1b[M`\"#\x1b[Ma!!", "{click 1,1}x{wheel up 3,2}{wheel down 1,1}", ""},
    {"\x1b[M \xe8"
     "9",
     "{click 25,200}", ""},
    // A report cut short waits, and is dropped after the wait.
    {"\x1b[M !", "", ""},
};

TEST(KeyDecoderTest, DecodesBytes) {
  for (const auto& c : kCases) {
    KeyDecoder decoder;
    for (const char* p = c.bytes; *p != '\0'; ++p) decoder.Add(static_cast<uint8_t>(*p), 1000);
    EXPECT_EQ(Drain(decoder), c.at_once) << "bytes: " << testing::PrintToString(c.bytes);
    decoder.Timeout(1000 + kEscWaitMs);
    EXPECT_EQ(Drain(decoder), c.after_wait) << "bytes: " << testing::PrintToString(c.bytes);
    EXPECT_EQ(decoder.WaitMs(1000 + kEscWaitMs), -1);
  }
}

TEST(KeyDecoderTest, SecondClickSoonOnTheSameCellIsADoubleClick) {
  struct Press {
    int64_t at_ms;
    int col;
  };
  struct {
    std::vector<Press> presses;
    const char* events;
  } cases[] = {
      {{{0, 5}, {kDoubleClickMs - 1, 5}}, "{click 1,5}{double 1,5}"},
      {{{0, 5}, {kDoubleClickMs, 5}}, "{click 1,5}{click 1,5}"},
      {{{0, 5}, {100, 6}, {200, 6}}, "{click 1,5}{click 1,6}{double 1,6}"},
      // A third press starts a new pair.
      {{{0, 5}, {100, 5}, {200, 5}, {300, 5}}, "{click 1,5}{double 1,5}{click 1,5}{double 1,5}"},
  };
  for (const auto& c : cases) {
    KeyDecoder decoder;
    for (const Press& press : c.presses) {
      std::string report = "\x1b[<0;" + std::to_string(press.col) + ";1M";
      for (char b : report) decoder.Add(static_cast<uint8_t>(b), press.at_ms);
    }
    EXPECT_EQ(Drain(decoder), c.events);
  }
}

TEST(KeyDecoderTest, RunawaySequenceLeaksNothing) {
  KeyDecoder decoder;
  std::string bytes = "\x1b[" + std::string(200, '1') + "Ab";
  for (char c : bytes) decoder.Add(static_cast<uint8_t>(c), 0);
  EXPECT_EQ(Drain(decoder), "b");
}

TEST(KeyDecoderTest, LoneEscIsKnownAfterTheWait) {
  KeyDecoder decoder;
  EXPECT_EQ(decoder.WaitMs(0), -1);
  decoder.Add(27, 100);
  EXPECT_EQ(decoder.WaitMs(100), kEscWaitMs);
  decoder.Timeout(149);
  EXPECT_EQ(Drain(decoder), "");
  EXPECT_EQ(decoder.WaitMs(149), 1);
  decoder.Timeout(150);
  EXPECT_EQ(Drain(decoder), "<27>");
  EXPECT_EQ(decoder.WaitMs(150), -1);
}

TEST(KeyDecoderTest, SequenceSpreadOverTheWait) {
  struct {
    int64_t bracket_ms, final_ms;
    const char* keys;
  } cases[] = {
      {10, 20, "{Up}"},    // the whole sequence inside one wait
      {49, 98, "{Up}"},    // each byte inside the wait after the one before
      {49, 99, "A"},       // "Esc [" waited too long: dropped, names no key
      {50, 60, "<27>[A"},  // the Esc stood alone before "[" came
  };
  for (const auto& c : cases) {
    KeyDecoder decoder;
    decoder.Add(27, 0);
    decoder.Add('[', c.bracket_ms);
    decoder.Add('A', c.final_ms);
    EXPECT_EQ(Drain(decoder), c.keys) << c.bracket_ms << " " << c.final_ms;
  }
}

}  // namespace
