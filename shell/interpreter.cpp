// The batch interpreter: a stack of running batch files, one line at a time.
//
// The stack holds the batch files that CALL has entered, the running one on
// top. Each line is read through its batch file's LineReader only when it is
// its turn, so a batch file rewritten by a program it started is read on
// from where that program's line ended.
#include "shell/interpreter.h"

#include <utility>

#include "host/dos_names.h"
#include "shell/messages.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The first word of `text` and what follows it after one blank or tab, as
// DOS hands a command its tail.
std::pair<std::string_view, std::string_view> SplitWord(std::string_view text) {
  size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  std::string_view word = text.substr(0, end);
  std::string_view tail = end < text.size() ? text.substr(end + 1) : std::string_view();
  return {word, tail};
}

std::vector<std::string> ArgumentsOf(std::string_view word, std::string_view tail) {
  std::vector<std::string> args{std::string(word)};
  for (std::string& piece : SplitAtBlanks(tail)) args.push_back(std::move(piece));
  return args;
}

}  // namespace

std::string SubstituteArguments(std::string_view line, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c != '%' || i + 1 == line.size()) {
      out.push_back(c);
      continue;
    }
    char next = line[i + 1];
    if (next == '%') {
      out.push_back('%');
      ++i;
    } else if (next >= '0' && next <= '9') {
      size_t n = static_cast<size_t>(next - '0');
      if (n < args.size()) out += args[n];
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::vector<std::string> SplitAtBlanks(std::string_view tail) {
  std::vector<std::string> pieces;
  size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && IsBlank(tail[i])) ++i;
    size_t start = i;
    while (i < tail.size() && !IsBlank(tail[i])) ++i;
    if (i > start) pieces.emplace_back(tail.substr(start, i - start));
  }
  return pieces;
}

int Interpreter::RunBatch(const Command& batch, std::vector<std::string> args) {
  std::unique_ptr<LineReader> reader = host_->OpenBatch(batch);
  if (!reader) {
    WriteLine(kBatchMissing);
    return 1;
  }
  return RunLines(std::move(reader), std::move(args));
}

int Interpreter::RunLines(std::unique_ptr<LineReader> reader, std::vector<std::string> args) {
  stack_.clear();
  terminated_ = false;
  terminated_status_ = kTerminatedStatus;
  last_status_ = 0;
  stack_.push_back({std::move(reader), std::move(args), echo_});
  while (!stack_.empty() && !terminated_) {
    std::string raw;
    ReadResult read = stack_.back().reader->ReadNext(&raw);
    if (read == ReadResult::kEnd) {
      echo_ = stack_.back().caller_echo;
      stack_.pop_back();
      continue;
    }
    if (read == ReadResult::kMissing) {
      // As on DOS, a batch file that has gone ends all batch processing.
      WriteLine(kBatchMissing);
      echo_ = stack_.front().caller_echo;
      break;
    }
    RunLine(SubstituteArguments(raw, stack_.back().args));
  }
  if (terminated_ && !stack_.empty()) echo_ = stack_.front().caller_echo;
  stack_.clear();
  return terminated_ ? terminated_status_ : last_status_;
}

void Interpreter::RunLine(const std::string& expanded) {
  std::string_view line = expanded;
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  bool quiet = false;
  if (!line.empty() && line.front() == '@') {
    quiet = true;
    line.remove_prefix(1);
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  }
  if (TrimBlanks(line).empty()) return;
  // A label: only GOTO would use it, and running it does nothing.
  if (line.front() == ':') return;
  if (echo_ && !quiet) WriteLine(line);

  // "ECHO." writes what follows the dot, an empty line when nothing does.
  if (line.size() >= 5 && UpperDos(line.substr(0, 5)) == "ECHO.") {
    WriteLine(line.substr(5));
    return;
  }
  auto [word, tail] = SplitWord(line);
  RunCommand(word, tail, false);
}

void Interpreter::RunCommand(std::string_view word, std::string_view tail, bool called) {
  std::string name = UpperDos(word);
  if (name == "ECHO") {
    RunEcho(tail);
  } else if (name == "REM") {
    // A remark: shown when ECHO is on, and nothing else.
  } else if (name == "CALL") {
    std::string_view rest = tail;
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    if (TrimBlanks(rest).empty()) return;
    auto [called_word, called_tail] = SplitWord(rest);
    RunCommand(called_word, called_tail, true);
  } else if (name == "PAUSE") {
    Pause();
  } else if (name == "CLS") {
    host_->ClearScreen();
  } else {
    Command command = host_->FindCommand(word);
    switch (command.kind) {
      case Command::Kind::kNotFound:
        WriteLine(kBadCommand);
        break;
      case Command::Kind::kNotExecutable:
        WriteLine(NotExecutableMessage(command.dos_path));
        break;
      case Command::Kind::kBatch:
        StartBatch(command, word, tail, called);
        break;
      case Command::Kind::kDosProgram:
      case Command::Kind::kHostProgram: {
        ProgramEnd end = command.kind == Command::Kind::kDosProgram
                             ? host_->RunDosProgram(command, tail)
                             : host_->RunProgram(command, ArgumentsOf(word, tail));
        last_status_ = end.started ? end.status : 1;
        // The menu rewrites QX.BAT only as it ends with status 0; after any
        // other end the lines after it are the last run's, and reading on
        // would run its program again. All batch processing ends, with the
        // menu's status.
        const bool menu_failed = !menu_program_.empty() && command.host_path == menu_program_ &&
                                 last_status_ != 0 && !end.terminated;
        if (!end.started) WriteLine(CannotStartMessage(command.dos_path, end.error));
        if (menu_failed) {
          terminated_ = true;
          terminated_status_ = last_status_;
        } else if (end.terminated) {
          // A program stopped from outside (kill, a closed terminal) ends the
          // batch: reading on would run whatever the batch file held before,
          // such as the menu's last launch line.
          terminated_ = true;
        } else if (end.started && end.interrupted) {
          host_->Write("\n");
          if (AskTerminate()) terminated_ = true;
        }
        break;
      }
    }
  }
}

void Interpreter::RunEcho(std::string_view tail) {
  std::string state = UpperDos(TrimBlanks(tail));
  if (state.empty()) {
    WriteLine(echo_ ? kEchoIsOn : kEchoIsOff);
  } else if (state == "ON") {
    echo_ = true;
  } else if (state == "OFF") {
    echo_ = false;
  } else {
    WriteLine(tail);
  }
}

void Interpreter::Pause() {
  host_->Write(kPressAnyKey);
  int key = host_->WaitKey();
  if (key == kKeyCtrlC) {
    host_->Write("^C\n");
    if (AskTerminate()) terminated_ = true;
    return;
  }
  host_->Write("\n");
}

bool Interpreter::AskTerminate() {
  host_->Write(kTerminateBatch);
  for (;;) {
    int key = host_->WaitKey();
    if (key == 'y' || key == 'Y' || key == kKeyCtrlC) {
      WriteLine("Y");
      return true;
    }
    if (key == 'n' || key == 'N') {
      WriteLine("N");
      return false;
    }
    // Nobody is left to answer: end the job rather than run on unasked.
    if (key == kKeyEndOfInput) {
      WriteLine("");
      return true;
    }
  }
}

void Interpreter::StartBatch(const Command& batch, std::string_view word, std::string_view tail,
                             bool called) {
  if (called && stack_.size() >= kMaxBatchNesting) {
    // Too deep for any honest nesting: a batch file calling itself without
    // end. All batch processing ends here, as on DOS when memory ran out.
    WriteLine(NestingTooDeepMessage(batch.dos_path, kMaxBatchNesting));
    terminated_ = true;
    terminated_status_ = kNestingTooDeepStatus;
    return;
  }
  std::unique_ptr<LineReader> reader = host_->OpenBatch(batch);
  if (!reader) {
    WriteLine(kBatchMissing);
    return;
  }
  std::vector<std::string> args = ArgumentsOf(word, tail);
  if (called || stack_.empty()) {
    stack_.push_back({std::move(reader), std::move(args), echo_});
  } else {
    // Chaining: the new batch takes the running one's place; when it ends,
    // control goes back to whatever had called the one it replaced.
    stack_.back().reader = std::move(reader);
    stack_.back().args = std::move(args);
  }
}

void Interpreter::WriteLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  host_->Write(line);
}
