// DOS's own external commands, built in so that a batch file written for DOS
// gets them and not a host program of the same name: CHOICE, FIND, SORT and
// MORE.
// They set ERRORLEVEL, as the programs they were do.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/dos_paths.h"
#include "host/key_codes.h"
#include "shell/builtins.h"
#include "shell/messages.h"

namespace {

// CHOICE's status for a command line it cannot take.
constexpr int kChoiceError = 255;

// What CHOICE was asked: its keys, its switches and its text.
struct ChoiceRequest {
  std::string keys = "YN";
  bool no_prompt = false;       // /N: the text alone, no [Y,N]?
  bool case_sensitive = false;  // /S
  char timeout_key = 0;         // /T:c,nn: c after nn seconds
  int timeout_seconds = -1;
  std::string text;
};

// Reads CHOICE's switches and text; "" when they are well formed, else the
// message saying what is wrong.
std::string ParseChoice(std::string_view tail, ChoiceRequest* request) {
  // The text keeps its blanks at the end: "Pick: " is shown as written.
  auto skip_blanks = [](std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    return text;
  };
  std::string_view rest = skip_blanks(tail);
  while (!rest.empty() && rest.front() == '/') {
    size_t end = 0;
    while (end < rest.size() && !IsBlank(rest[end])) ++end;
    std::string_view word = rest.substr(0, end);
    rest = skip_blanks(rest.substr(end));
    char letter = UpperDos(word.size() > 1 ? word[1] : ' ');
    std::string_view value = word.substr(std::min<size_t>(word.size(), 2));
    if (!value.empty() && value.front() == ':') value.remove_prefix(1);
    if (letter == 'C' && !value.empty()) {
      request->keys = std::string(value);
    } else if (letter == 'C') {
      return std::string(kChoiceBadKeys);
    } else if (letter == 'N' && word.size() == 2) {
      request->no_prompt = true;
    } else if (letter == 'S' && word.size() == 2) {
      request->case_sensitive = true;
    } else if (letter == 'T') {
      bool digits = value.size() >= 3 && value.size() <= 4 && value[1] == ',';
      for (size_t i = 2; digits && i < value.size(); ++i)
        digits = value[i] >= '0' && value[i] <= '9';
      if (!digits) return std::string(kChoiceBadTimeout);
      request->timeout_key = value[0];
      request->timeout_seconds = std::stoi(std::string(value.substr(2)));
    } else {
      return std::string(kChoiceBadSwitch) + std::string(word);
    }
  }
  if (!request->case_sensitive) request->keys = UpperDos(request->keys);
  if (request->timeout_seconds >= 0) {
    char key = request->case_sensitive ? request->timeout_key : UpperDos(request->timeout_key);
    if (request->keys.find(key) == std::string::npos)
      return std::string(kChoiceTimeoutKeyNotAChoice);
    request->timeout_key = key;
  }
  // The text as written; quotes around it are not shown.
  if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
    rest = rest.substr(1, rest.size() - 2);
  request->text = std::string(rest);
  return {};
}

// The lines of a text: CR LF or LF ends a line, a Ctrl-Z the text; a last
// line without an end counts.
std::vector<std::string> LinesOf(std::string_view text) {
  text = text.substr(0, text.find('\x1a'));
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The command's standard input, to its end or a Ctrl-Z.
std::string ReadAllInput(BatchSession& session) {
  std::string text;
  for (int key = session.ReadKey(); key != kKeyEndOfInput && key != 26; key = session.ReadKey())
    text.push_back(static_cast<char>(key));
  return text;
}

// A file named by a DOS path, whole; false when there is none.
bool ReadDosFile(std::string_view dos_path, std::string* text) {
  ResolvedPath resolved;
  if (ResolveDosPath(dos_path, &resolved) != DosError::kNone || !resolved.exists) return false;
  std::ifstream in(resolved.host_path, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

// The words of a tail, a double-quoted string kept whole with its quotes
// ("" inside it is one quote).
std::vector<std::string> QuotedWords(std::string_view tail) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && IsBlank(tail[i])) ++i;
    if (i == tail.size()) break;
    std::string word;
    if (tail[i] == '"') {
      word.push_back('"');
      for (++i; i < tail.size(); ++i) {
        if (tail[i] == '"' && i + 1 < tail.size() && tail[i + 1] == '"') {
          word.push_back('"');
          ++i;
        } else if (tail[i] == '"') {
          ++i;
          break;
        } else {
          word.push_back(tail[i]);
        }
      }
      word.push_back('"');
    } else {
      while (i < tail.size() && !IsBlank(tail[i])) word.push_back(tail[i++]);
    }
    words.push_back(std::move(word));
  }
  return words;
}

constexpr int kFindFound = 0, kFindNotFound = 1, kFindError = 2;

// FIND's switches, its "text" and its files.
struct FindRequest {
  bool invert = false;       // /V: the lines without the text
  bool count = false;        // /C: only how many
  bool numbers = false;      // /N: each line after its number
  bool ignore_case = false;  // /I
  std::string needle;
  std::vector<std::string> files;
};

// Reads FIND's switches, text and files; "" when they are well formed, else
// the message saying what is wrong.
std::string_view ParseFind(std::string_view tail, FindRequest* request) {
  bool have_needle = false;
  for (const std::string& word : QuotedWords(tail)) {
    if (!have_needle && word.size() == 2 && word[0] == '/') {
      char letter = UpperDos(word[1]);
      if (letter == 'V')
        request->invert = true;
      else if (letter == 'C')
        request->count = true;
      else if (letter == 'N')
        request->numbers = true;
      else if (letter == 'I')
        request->ignore_case = true;
      else
        return kFindBadSwitch;
    } else if (!have_needle) {
      if (word.size() < 2 || word.front() != '"') break;
      request->needle = word.substr(1, word.size() - 2);
      have_needle = true;
    } else {
      request->files.push_back(word);
    }
  }
  return have_needle ? std::string_view() : kFindBadParameters;
}

std::string NotFoundMessage(std::string_view path) {
  return std::string(kFileNotFoundText) + " - " + std::string(path);
}

}  // namespace

void RunChoice(BatchSession& session, const CommandWord& command) {
  ChoiceRequest request;
  std::string error = ParseChoice(command.tail, &request);
  if (!error.empty()) {
    session.Message(error);
    session.SetErrorlevel(kChoiceError);
    return;
  }
  std::string prompt = request.text;
  if (!request.no_prompt) {
    if (!prompt.empty()) prompt += ' ';
    prompt += '[';
    for (size_t i = 0; i < request.keys.size(); ++i) {
      if (i > 0) prompt += ',';
      prompt += request.keys[i];
    }
    prompt += "]?";
  }
  session.Out(prompt);

  using Clock = std::chrono::steady_clock;
  const bool timed = request.timeout_seconds >= 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(request.timeout_seconds);
  for (;;) {
    int key;
    if (timed) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      key = session.ReadKeyWithin(static_cast<int>(std::max<int64_t>(0, left.count())));
      // The end of a redirected input waits no longer than the time given.
      if (key == kKeyTimedOut || key == kKeyEndOfInput) key = request.timeout_key;
    } else {
      key = session.ReadKey();
    }
    if (key == kKeyEndOfInput || key == kKeyCtrlC) {
      // Nothing chosen: DOS's CHOICE gives 0 for Ctrl-C.
      session.OutLine("");
      session.SetErrorlevel(0);
      return;
    }
    char typed = static_cast<char>(key);
    if (!request.case_sensitive) typed = UpperDos(typed);
    size_t at = key > 0 ? request.keys.find(typed) : std::string::npos;
    if (at != std::string::npos) {
      session.OutLine(std::string(1, request.keys[at]));
      session.SetErrorlevel(static_cast<int>(at) + 1);
      return;
    }
    session.Out("\a");  // not one of the keys: the bell, and CHOICE waits on
  }
}

void RunFind(BatchSession& session, const CommandWord& command) {
  FindRequest request;
  if (std::string_view error = ParseFind(command.tail, &request); !error.empty()) {
    session.Message(error);
    session.SetErrorlevel(kFindError);
    return;
  }
  const bool invert = request.invert, count = request.count, numbers = request.numbers;
  const bool ignore_case = request.ignore_case;
  const std::string needle = ignore_case ? UpperDos(request.needle) : request.needle;
  const std::vector<std::string>& files = request.files;
  bool any = false;
  auto search = [&](const std::string& text, const std::string* name) {
    size_t matched = 0, number = 0;
    if (name != nullptr && !count) {
      session.OutLine("");
      session.OutLine("---------- " + UpperDos(*name));
    }
    for (const std::string& line : LinesOf(text)) {
      ++number;
      std::string_view looked = line;
      std::string upper;
      if (ignore_case) looked = upper = UpperDos(line);
      if ((looked.find(needle) != std::string_view::npos) == invert) continue;
      ++matched;
      if (!count) session.OutLine(numbers ? "[" + std::to_string(number) + "]" + line : line);
    }
    if (count)
      session.OutLine(name != nullptr
                          ? "---------- " + UpperDos(*name) + ": " + std::to_string(matched)
                          : std::to_string(matched));
    any = any || matched > 0;
  };
  bool failed = false;
  if (files.empty()) {
    search(ReadAllInput(session), nullptr);
  } else {
    for (const std::string& file : files) {
      std::string text;
      if (!ReadDosFile(file, &text)) {
        session.Message(NotFoundMessage(file));
        failed = true;
        continue;
      }
      search(text, &file);
    }
  }
  session.SetErrorlevel(failed ? kFindError : any ? kFindFound : kFindNotFound);
}

void RunSort(BatchSession& session, const CommandWord& command) {
  bool reverse = false;
  size_t column = 0;  // /+n: compared from the nth character on (1 = the first)
  std::string file;
  for (const std::string& word : SplitWords(command.tail, IsBlank)) {
    std::string upper = UpperDos(word);
    if (upper == "/R") {
      reverse = true;
    } else if (upper.size() > 2 && upper.compare(0, 2, "/+") == 0 &&
               upper.find_first_not_of("0123456789", 2) == std::string::npos && upper.size() < 8) {
      column = std::max(1, std::stoi(upper.substr(2))) - 1;
    } else if (word[0] == '/') {
      session.Message(kSortBadSwitch);
      session.SetErrorlevel(1);
      return;
    } else {
      file = word;
    }
  }
  std::string text;
  if (file.empty()) {
    text = ReadAllInput(session);
  } else if (!ReadDosFile(file, &text)) {
    session.Message(NotFoundMessage(file));
    session.SetErrorlevel(1);
    return;
  }
  std::vector<std::string> lines = LinesOf(text);
  // DOS's SORT orders case-blind, on the text from the column on.
  auto key = [column](const std::string& line) {
    return UpperDos(line.size() > column ? std::string_view(line).substr(column) : "");
  };
  std::stable_sort(lines.begin(), lines.end(), [&](const std::string& a, const std::string& b) {
    return reverse ? key(b) < key(a) : key(a) < key(b);
  });
  for (const std::string& line : lines) session.OutLine(line);
  session.SetErrorlevel(0);
}

void RunMore(BatchSession& session, const CommandWord& command) {
  // A screen of 25 rows of 80 columns: 24 rows of text, then the prompt.
  constexpr size_t kRows = 24, kColumns = 80;
  std::vector<std::string> words = SplitWords(command.tail, IsBlank);
  std::string text;
  if (words.empty()) {
    text = ReadAllInput(session);
  } else if (!ReadDosFile(words[0], &text)) {
    session.Message(NotFoundMessage(words[0]));
    return;
  }
  const bool paged = session.OutputIsConsole();
  size_t rows = 0;
  for (const std::string& line : LinesOf(text)) {
    size_t taken = std::max<size_t>(1, (line.size() + kColumns - 1) / kColumns);
    if (paged && rows > 0 && rows + taken > kRows) {
      session.Out("-- More --");
      int key = session.ConsoleKey();
      session.OutLine("");
      if (key == kKeyCtrlC || key == kKeyEndOfInput) return;
      rows = 0;
    }
    session.OutLine(line);
    rows += taken;
  }
}
