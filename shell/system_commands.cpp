// The commands about the DOS machine itself: PATH, PROMPT, LH/LOADHIGH,
// BREAK, VERIFY, DATE, TIME and CTTY. The host owns what some of them set on
// DOS (the clock, the console), and those refuse, saying so.
#include <cstdio>
#include <ctime>
#include <string>

#include "host/dos_paths.h"
#include "host/key_codes.h"
#include "shell/builtins.h"
#include "shell/messages.h"

namespace {

// What follows the command word: the tail without the sign or blanks that
// part it from the word ("PATH=C:\DOS", "PROMPT $P$G").
std::string_view ArgumentOf(const CommandWord& command) {
  std::string_view tail = command.tail;
  if (command.joined && !tail.empty() && IsSeparator(tail.front())) tail.remove_prefix(1);
  return TrimBlanks(tail);
}

// BREAK and VERIFY: a switch DOS kept and showed, which changes nothing
// here (Ctrl-C is always looked at; the host's disks check their writes).
struct OnOff {
  const char* name;
  bool on = false;
};
OnOff g_break{"BREAK"};
OnOff g_verify{"VERIFY"};

void RunOnOff(BatchSession& session, const CommandWord& command, OnOff* state) {
  std::string value = UpperDos(ArgumentOf(command));
  if (value.empty())
    session.OutLine(std::string(state->name) + (state->on ? " is on" : " is off"));
  else if (value == "ON" || value == "OFF")
    state->on = value == "ON";
  else
    session.Message(kMustSpecifyOnOrOff);
}

std::tm LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// "Sat 01-02-2027", as DATE and $D show the day.
std::string DateText(const std::tm& when) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  char text[32];
  std::snprintf(text, sizeof text, "%s %02d-%02d-%04d", kDays[when.tm_wday % 7], when.tm_mon + 1,
                when.tm_mday, when.tm_year + 1900);
  return text;
}

// One line of the command's input, each key shown as it is typed; "" at
// the end of the input.
std::string ReadInputLine(BatchSession& session) {
  std::string line;
  for (;;) {
    int key = session.ReadKey();
    if (key == kKeyEndOfInput || key == '\r' || key == '\n' || key == kKeyCtrlC) break;
    if (key == 8) {
      if (!line.empty()) {
        line.pop_back();
        session.Out("\b \b");
      }
      continue;
    }
    line.push_back(static_cast<char>(key));
    session.Out(std::string(1, static_cast<char>(key)));
  }
  session.OutLine("");
  return line;
}

// DATE and TIME: the clock is the host's. A value on the command line, or
// typed at the question, is refused; an empty answer keeps the clock.
void ShowClock(BatchSession& session, const CommandWord& command, const std::string& current,
               std::string_view question, std::string_view refusal) {
  if (!ArgumentOf(command).empty()) {
    session.Message(refusal);
    return;
  }
  session.OutLine(current);
  session.Out(question);
  if (!TrimBlanks(ReadInputLine(session)).empty()) session.Message(refusal);
}

}  // namespace

std::string ExpandPrompt(std::string_view prompt) {
  std::string out;
  for (size_t i = 0; i < prompt.size(); ++i) {
    if (prompt[i] != '$' || i + 1 == prompt.size()) {
      out.push_back(prompt[i]);
      continue;
    }
    char code = UpperDos(prompt[++i]);
    const int drive = CurrentDrive();
    const char letter = static_cast<char>('A' + drive);
    std::tm now = LocalNow();
    char text[32];
    switch (code) {
      case 'P':
        out += std::string(1, letter) + ":\\" + CurrentDirectory(drive);
        break;
      case 'N':
        out.push_back(letter);
        break;
      case 'G':
        out.push_back('>');
        break;
      case 'L':
        out.push_back('<');
        break;
      case 'B':
        out.push_back('|');
        break;
      case 'Q':
        out.push_back('=');
        break;
      case '$':
        out.push_back('$');
        break;
      case '_':
        out.push_back('\n');
        break;
      case 'H':
        if (!out.empty()) out.pop_back();
        break;
      case 'E':
        out.push_back('\x1b');
        break;
      case 'V':
        out += std::string("qx version ") + QX_VERSION;
        break;
      case 'D':
        out += DateText(now);
        break;
      case 'T':
        std::snprintf(text, sizeof text, "%2d:%02d:%02d.00", now.tm_hour, now.tm_min, now.tm_sec);
        out += text;
        break;
      default:
        break;  // DOS drops a code it does not know
    }
  }
  return out;
}

void RunPath(BatchSession& session, const CommandWord& command) {
  std::string_view value = ArgumentOf(command);
  if (value.empty()) {
    const std::string* path = session.environment().Find("PATH");
    session.OutLine(path != nullptr && !path->empty() ? "PATH=" + *path : std::string(kNoPath));
    return;
  }
  // "PATH ;" empties the search path: only the current directory is looked in.
  if (!session.SetVariable("PATH", value == ";" ? std::string_view() : value))
    session.Message(kOutOfEnvironmentSpace);
}

void RunPrompt(BatchSession& session, const CommandWord& command) {
  // PROMPT alone goes back to the plain prompt.
  if (!session.SetVariable("PROMPT", ArgumentOf(command))) session.Message(kOutOfEnvironmentSpace);
}

void RunLoadHigh(BatchSession& session, const CommandWord& command) {
  // Memory is the host's: the program runs as it would without LH. DOS 6's
  // switches (/L:1,2 /S) come before it.
  std::string_view rest = ArgumentOf(command);
  while (!rest.empty() && rest.front() == '/') {
    size_t end = 0;
    while (end < rest.size() && !IsBlank(rest[end])) ++end;
    rest = TrimBlanks(rest.substr(end));
  }
  if (rest.empty()) {
    session.Message(kRequiredParameterMissing);
    return;
  }
  session.Call(rest);
}

void RunBreak(BatchSession& session, const CommandWord& command) {
  RunOnOff(session, command, &g_break);
}

void RunVerify(BatchSession& session, const CommandWord& command) {
  RunOnOff(session, command, &g_verify);
}

void RunDate(BatchSession& session, const CommandWord& command) {
  ShowClock(session, command, "Current date is " + DateText(LocalNow()),
            "Enter new date (mm-dd-yy): ", kCannotSetDate);
}

void RunTime(BatchSession& session, const CommandWord& command) {
  std::tm now = LocalNow();
  int hour = now.tm_hour % 12 == 0 ? 12 : now.tm_hour % 12;
  char current[48];
  std::snprintf(current, sizeof current, "Current time is %2d:%02d:%02d.00%c", hour, now.tm_min,
                now.tm_sec, now.tm_hour < 12 ? 'a' : 'p');
  ShowClock(session, command, current, "Enter new time: ", kCannotSetTime);
}

void RunCtty(BatchSession& session, const CommandWord& command) {
  std::string device = UpperDos(ArgumentOf(command));
  if (device.empty()) {
    session.Message(kRequiredParameterMissing);
    return;
  }
  if (device == "CON" || device == "CON:") return;  // the console already is the terminal
  session.Message(device == "NUL" || device == "NUL:" ? kCttyNulRefused : kInvalidDevice);
}
