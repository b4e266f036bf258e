// The table of internal commands.
#include "shell/builtins.h"

#include <utility>

#include "shell/messages.h"

namespace {

constexpr Builtin kBuiltins[] = {
    {.name = "ATTRIB", .run = RunAttrib},
    {.name = "BREAK", .run = RunBreak},
    {.name = "CALL", .run = RunCall, .inert = true},
    {.name = "CD", .run = RunChdir, .inert = true},
    {.name = "CHDIR", .run = RunChdir, .inert = true},
    {.name = "CHOICE", .run = RunChoice, .reads_input = true},
    {.name = "CLS", .run = RunCls, .inert = true},
    {.name = "COPY", .parsed = RunCopy, .switches = "/A /B /V /Y /-Y", .least = 1, .most = 2,
     .plus_joins = true},
    {.name = "CTTY", .run = RunCtty},
    {.name = "DATE", .run = RunDate, .reads_input = true},
    {.name = "DEL", .reads_input = true, .parsed = RunDel, .least = 1, .most = 1},
    {.name = "DELTREE", .run = RunDeltree, .reads_input = true},
    {.name = "DIR", .parsed = RunDir, .switches = "/B /W /P", .most = 1, .inert = true},
    {.name = "ECHO", .run = RunEcho, .inert = true},
    {.name = "ERASE", .reads_input = true, .parsed = RunDel, .least = 1, .most = 1},
    {.name = "EXIT", .run = RunExit, .inert = true},
    {.name = "FIND", .run = RunFind, .reads_input = true},
    {.name = "FOR", .run = RunFor, .whole_line = true, .inert = true},
    {.name = "GOTO", .run = RunGoto, .batch_only = true, .inert = true},
    {.name = "IF", .run = RunIf, .whole_line = true, .inert = true},
    {.name = "LH", .run = RunLoadHigh},
    {.name = "LOADHIGH", .run = RunLoadHigh},
    {.name = "MD", .parsed = RunMkdir, .switches = kAnySwitch, .least = 1},
    {.name = "MKDIR", .parsed = RunMkdir, .switches = kAnySwitch, .least = 1},
    {.name = "MORE", .run = RunMore, .reads_input = true},
    {.name = "MOVE", .run = RunMove, .reads_input = true},
    {.name = "PATH", .run = RunPath},
    {.name = "PAUSE", .run = RunPause},
    {.name = "PROMPT", .run = RunPrompt},
    {.name = "RD", .parsed = RunRmdir, .switches = kAnySwitch, .least = 1},
    {.name = "REM", .run = RunRem, .whole_line = true, .inert = true},
    {.name = "REN", .parsed = RunRename, .least = 2, .most = 2},
    {.name = "RENAME", .parsed = RunRename, .least = 2, .most = 2},
    {.name = "RMDIR", .parsed = RunRmdir, .switches = kAnySwitch, .least = 1},
    {.name = "SET", .run = RunSet, .inert = true},
    {.name = "SHIFT", .run = RunShift, .batch_only = true, .inert = true},
    {.name = "SORT", .run = RunSort, .reads_input = true},
    {.name = "TIME", .run = RunTime, .reads_input = true},
    {.name = "TYPE", .parsed = RunType, .switches = kAnySwitch, .least = 1},
    {.name = "VER", .run = RunVer, .inert = true},
    {.name = "VERIFY", .run = RunVerify},
    {.name = "XCOPY", .run = RunXcopy, .reads_input = true},
};

Parameters ParametersOf(std::string_view tail) {
  Parameters out;
  size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && (IsBlank(tail[i]) || tail[i] == ',' || tail[i] == ';')) ++i;
    if (i == tail.size()) break;
    if (tail[i] == '/') {
      size_t start = i++;
      while (i < tail.size() && !IsBlank(tail[i]) && tail[i] != '/') ++i;
      out.switches.push_back(UpperDos(tail.substr(start, i - start)));
      continue;
    }
    size_t start = i;
    while (i < tail.size() && !IsBlank(tail[i]) && tail[i] != '/' && tail[i] != ',' &&
           tail[i] != ';')
      ++i;
    out.words.emplace_back(tail.substr(start, i - start));
  }
  return out;
}

// "a + b" and "a+b" as one word.
void JoinAtPlus(std::vector<std::string>* words) {
  std::vector<std::string> joined;
  for (std::string& word : *words) {
    if (!joined.empty() && (word.front() == '+' || joined.back().back() == '+'))
      joined.back() += word;
    else
      joined.push_back(std::move(word));
  }
  *words = std::move(joined);
}

// The parameters as the row takes them; DOS's message and false when they
// do not fit it.
bool CheckParameters(const Builtin& row, BatchSession& session, const Parameters& params) {
  if (row.switches != kAnySwitch) {
    for (const std::string& s : params.switches) {
      bool known = false;
      std::string_view rest = row.switches;
      while (!rest.empty() && !known) {
        size_t blank = rest.find(' ');
        known = rest.substr(0, blank) == s;
        rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
      }
      if (!known) {
        session.Message("Invalid switch - " + s);
        return false;
      }
    }
  }
  if (params.words.size() < row.least) {
    session.Message(kRequiredParameterMissing);
    return false;
  }
  if (params.words.size() > row.most) {
    session.Message(kTooManyParameters);
    return false;
  }
  return true;
}

}  // namespace

bool Parameters::Has(std::string_view name) const {
  for (const std::string& s : switches)
    if (s == name) return true;
  return false;
}

const Builtin* FindBuiltin(std::string_view word) {
  for (const Builtin& builtin : kBuiltins)
    if (EqualsCaseBlind(builtin.name, word)) return &builtin;
  return nullptr;
}

bool IsBuiltin(std::string_view word) { return FindBuiltin(word) != nullptr; }

const Builtin* FindDosTool(std::string_view word) {
  size_t cut = word.find_last_of("\\/:");
  std::string name = UpperDos(cut == std::string_view::npos ? word : word.substr(cut + 1));
  if (name.ends_with(".EXE") || name.ends_with(".COM")) name.resize(name.size() - 4);
  for (std::string_view tool :
       {"CHOICE", "FIND", "SORT", "MORE", "ATTRIB", "XCOPY", "MOVE", "DELTREE"})
    if (name == tool) return FindBuiltin(tool);
  return nullptr;
}

void RunBuiltin(const Builtin& builtin, BatchSession& session, const CommandWord& command) {
  if (builtin.batch_only && !session.InBatch()) return;
  if (builtin.run != nullptr) {
    builtin.run(session, command);
    return;
  }
  Parameters params = ParametersOf(command.tail);
  if (builtin.plus_joins) JoinAtPlus(&params.words);
  if (CheckParameters(builtin, session, params)) builtin.parsed(session, params);
}
