// DOS's own external commands, built in so that a batch file written for DOS
// gets them and not a host program of the same name: CHOICE. They set
// ERRORLEVEL, as the programs they were do.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "host/key_codes.h"
#include "shell/builtins.h"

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
      return "CHOICE: invalid choice switch syntax. Expected form: /C[:]choices";
    } else if (letter == 'N' && word.size() == 2) {
      request->no_prompt = true;
    } else if (letter == 'S' && word.size() == 2) {
      request->case_sensitive = true;
    } else if (letter == 'T') {
      bool digits = value.size() >= 3 && value.size() <= 4 && value[1] == ',';
      for (size_t i = 2; digits && i < value.size(); ++i) digits = value[i] >= '0' && value[i] <= '9';
      if (!digits) return "CHOICE: Incorrect timeout syntax.  Expected form Tc,nn or T:c,nn";
      request->timeout_key = value[0];
      request->timeout_seconds = std::stoi(std::string(value.substr(2)));
    } else {
      return "CHOICE: invalid switch - " + std::string(word);
    }
  }
  if (!request->case_sensitive) request->keys = UpperDos(request->keys);
  if (request->timeout_seconds >= 0) {
    char key = request->case_sensitive ? request->timeout_key : UpperDos(request->timeout_key);
    if (request->keys.find(key) == std::string::npos)
      return "CHOICE: Timeout default not in specified (or default) choices.";
    request->timeout_key = key;
  }
  // The text as written; quotes around it are not shown.
  if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
    rest = rest.substr(1, rest.size() - 2);
  request->text = std::string(rest);
  return {};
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
