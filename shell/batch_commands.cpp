// The batch commands: ECHO, REM, CALL, PAUSE, CLS, GOTO, IF, SHIFT, SET,
// FOR, EXIT and VER.
#include <string>
#include <vector>

#include "host/dos_names.h"
#include "host/dos_paths.h"
#include "host/dos_search.h"
#include "shell/builtins.h"
#include "shell/file_match.h"
#include "shell/messages.h"

namespace {

// The next word of `text` (blanks before it skipped), which ends at a blank
// or at any of `stops`; `text` moves past it.
std::string_view NextWord(std::string_view* text, std::string_view stops = {}) {
  while (!text->empty() && IsBlank(text->front())) text->remove_prefix(1);
  size_t end = 0;
  while (end < text->size() && !IsBlank((*text)[end]) &&
         stops.find((*text)[end]) == std::string_view::npos)
    ++end;
  std::string_view word = text->substr(0, end);
  text->remove_prefix(end);
  return word;
}

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// IF EXIST: a file (wildcards allowed) exists; "FOLDER\NUL" for a folder.
bool Exists(std::string_view path) {
  NameAndFolder split = SplitAtName(path);
  if (EqualsCaseBlind(split.name, "NUL")) return IsFolder(FolderToList(split.folder));
  std::vector<DosDirEntry> found;
  return FindMatching(path, false, &found) == DosError::kNone && !found.empty();
}

// FOR's set as its items: words apart at blanks, commas, semicolons and
// "=", each with wildcards replaced by the files it matches, in DOS order.
std::vector<std::string> ForItems(std::string_view set) {
  std::vector<std::string> items;
  for (size_t at = 0; at < set.size();) {
    while (at < set.size() && std::string_view(" \t,;=").find(set[at]) != std::string_view::npos)
      ++at;
    size_t end = at;
    while (end < set.size() && std::string_view(" \t,;=").find(set[end]) == std::string_view::npos)
      ++end;
    if (end == at) break;
    std::string_view item = set.substr(at, end - at);
    at = end;
    if (!HasWildcards(SplitAtName(item).name)) {
      items.emplace_back(item);
      continue;
    }
    std::vector<DosDirEntry> found;
    if (FindMatchingNames(item, false, &found) != DosError::kNone) continue;
    for (const DosDirEntry& entry : found)
      items.push_back(std::string(SplitAtName(item).folder) + entry.dos_name);
  }
  return items;
}

}  // namespace

void RunEcho(BatchSession& session, const CommandWord& command) {
  // "ECHO." (or "ECHO," "ECHO;" "ECHO=") writes what follows the sign, an
  // empty line when nothing does.
  if (command.joined && !command.tail.empty() &&
      std::string_view(".,;=").find(command.tail.front()) != std::string_view::npos) {
    session.OutLine(command.tail.substr(1));
    return;
  }
  std::string state = UpperDos(TrimBlanks(command.tail));
  if (state.empty()) {
    session.OutLine(session.echo() ? kEchoIsOn : kEchoIsOff);
  } else if (state == "ON") {
    session.SetEcho(true);
  } else if (state == "OFF") {
    session.SetEcho(false);
  } else {
    session.OutLine(command.tail);
  }
}

void RunRem(BatchSession&, const CommandWord&) {}

void RunCall(BatchSession& session, const CommandWord& command) {
  session.Call(command.tail);
}

void RunPause(BatchSession& session, const CommandWord&) { session.Pause(); }

void RunCls(BatchSession& session, const CommandWord&) { session.ClearScreen(); }

void RunGoto(BatchSession& session, const CommandWord& command) {
  std::string_view tail = SkipSeparators(command.tail);
  if (!tail.empty() && tail.front() == ':') tail.remove_prefix(1);
  session.Goto(LabelWord(tail));
}

void RunIf(BatchSession& session, const CommandWord& command) {
  std::string_view rest = command.tail;
  std::string_view saved = rest;
  bool negate = false;
  if (EqualsCaseBlind(NextWord(&rest), "NOT"))
    negate = true;
  else
    rest = saved;
  saved = rest;
  // "=" ends a keyword as a blank does: IF ERRORLEVEL=3, IF EXIST=A.TXT.
  std::string_view word = NextWord(&rest, "=");
  auto skip_equals = [](std::string_view text) {
    while (!text.empty() && (IsBlank(text.front()) || text.front() == '=')) text.remove_prefix(1);
    return text;
  };
  bool holds = false;
  if (EqualsCaseBlind(word, "ERRORLEVEL")) {
    rest = skip_equals(rest);
    std::string_view number = NextWord(&rest);
    if (!AllDigits(number) || number.size() > 5) {
      session.Message(kSyntaxError);
      return;
    }
    holds = session.errorlevel() >= std::stoi(std::string(number));
  } else if (EqualsCaseBlind(word, "EXIST")) {
    rest = skip_equals(rest);
    std::string_view path = NextWord(&rest);
    if (path.empty()) {
      session.Message(kSyntaxError);
      return;
    }
    holds = Exists(path);
  } else {
    // s1==s2. Each string is one word, ended by a blank or "="; whatever
    // lies between the first string and "==" is passed over, so IF "a b"==""
    // compares "a with "" and a quote does not hold blanks together.
    rest = saved;
    std::string_view left = NextWord(&rest, "=");
    size_t equals = rest.find('=');
    if (left.empty() || equals == std::string_view::npos || rest.substr(equals, 2) != "==") {
      session.Message(kSyntaxError);
      return;
    }
    rest = skip_equals(rest.substr(equals));
    std::string_view right = NextWord(&rest, "=");
    rest = skip_equals(rest);
    holds = left == right;
  }
  std::string_view then = SkipBlanks(rest);
  if (then.empty()) {
    session.Message(kSyntaxError);
    return;
  }
  if (holds != negate) session.RunCommandLine(then, false);
}

void RunShift(BatchSession& session, const CommandWord&) { session.Shift(); }

void RunSet(BatchSession& session, const CommandWord& command) {
  std::string_view tail = SkipBlanks(command.tail);
  if (TrimBlanks(tail).empty()) {
    for (const Environment::Entry& entry : session.environment().entries())
      session.OutLine(entry.first + "=" + entry.second);
    return;
  }
  size_t equals = tail.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    session.Message(kSyntaxError);
    return;
  }
  if (!session.SetVariable(tail.substr(0, equals), tail.substr(equals + 1)))
    session.Message(kOutOfEnvironmentSpace);
}

void RunFor(BatchSession& session, const CommandWord& command) {
  // FOR %v IN (set) DO command: the batch line's "%%v" is "%v" by now. Its
  // words may be parted by any separator ("FOR,%v;IN=(A B),DO,ECHO %v").
  constexpr std::string_view kStops = ",;=";
  std::string_view rest = SkipSeparators(command.tail);
  if (rest.size() < 2 || rest[0] != '%' || IsSeparator(rest[1])) {
    session.Message(kSyntaxError);
    return;
  }
  std::string variable(rest.substr(0, 2));
  rest.remove_prefix(2);
  if (!rest.empty() && !IsSeparator(rest.front())) {
    session.Message(kSyntaxError);
    return;
  }
  rest = SkipSeparators(rest);
  std::string_view in = NextWord(&rest, ",;=(");
  rest = SkipSeparators(rest);
  size_t close = rest.find(')');
  if (!EqualsCaseBlind(in, "IN") || rest.empty() || rest.front() != '(' ||
      close == std::string_view::npos) {
    session.Message(kSyntaxError);
    return;
  }
  std::string_view set = rest.substr(1, close - 1);
  rest.remove_prefix(close + 1);
  std::string_view body = SkipSeparators(rest);
  bool has_do = EqualsCaseBlind(NextWord(&body, kStops), "DO");
  body = SkipSeparators(body);
  if (!has_do || TrimBlanks(body).empty()) {
    session.Message(kSyntaxError);
    return;
  }
  std::string_view first = body;
  if (EqualsCaseBlind(NextWord(&first, kStops), "FOR")) {
    session.Message(kForCannotBeNested);
    return;
  }

  std::vector<std::string> items = ForItems(set);
  for (const std::string& item : items) {
    std::string line;
    for (size_t i = 0; i < body.size();) {
      if (body.compare(i, variable.size(), variable) == 0) {
        line += item;
        i += variable.size();
      } else {
        line.push_back(body[i++]);
      }
    }
    session.RunCommandLine(line, true);
    if (session.LineEnded()) return;
  }
}

void RunExit(BatchSession& session, const CommandWord&) { session.Exit(); }

void RunVer(BatchSession& session, const CommandWord&) {
  session.OutLine("");
  session.OutLine(std::string("qx version ") + QX_VERSION);
  session.OutLine("");
}
