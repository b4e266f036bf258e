// The batch interpreter: a stack of running batch files, one line at a time.
//
// The stack holds the batch files that CALL has entered, the running one on
// top. Each line is read through its batch file's LineReader only when it is
// its turn, so a batch file rewritten by a program it started is read on
// from where that program's line ended.
#include "host/dos_names.h"
#include "shell/interpreter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <thread>
#include <utility>

#include "host/dos_paths.h"
#include "shell/host_program.h"
#include "shell/messages.h"
#include "shell/redirection.h"

namespace {

std::vector<std::string> ArgumentsOf(std::string_view word, std::string_view tail) {
  std::vector<std::string> args{std::string(word)};
  for (std::string& piece : SplitAtBlanks(tail)) args.push_back(std::move(piece));
  return args;
}

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;  // a full disk: DOS too drops what does not fit
    text.remove_prefix(static_cast<size_t>(put));
  }
}

// A file in memory that holds one stage's output for the next, as DOS's
// temporary pipe files did.
int MakePipeFile() { return ::memfd_create("qx-pipe", MFD_CLOEXEC); }

// The most of a host program's output that an internal command reading its
// input is given.
constexpr size_t kPipeFileLimit = size_t{1} << 20;

// A host program's way into the internal command after it. The program runs
// to its end before the command does, so its output is never simply kept:
// a program that never stops writing (`yes`) would fill memory. A command
// that does not read its input gets a pipe whose reading end is closed, and
// the program ends on its first write (SIGPIPE), as in any shell; one that
// reads it gets the first kPipeFileLimit bytes in a file, collected while the
// program runs, and then the pipe closes the same way.
class PipeToBuiltin {
 public:
  explicit PipeToBuiltin(bool collect) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    write_end_ = ends[1];
    if (collect) file_ = MakePipeFile();
    if (file_ < 0) {
      ::close(ends[0]);
      return;
    }
    collector_ = std::thread([read_end = ends[0], file = file_] { Collect(read_end, file); });
  }
  ~PipeToBuiltin() {
    Finish();
    if (file_ >= 0) ::close(file_);
  }
  PipeToBuiltin(const PipeToBuiltin&) = delete;
  PipeToBuiltin& operator=(const PipeToBuiltin&) = delete;

  /// The program's standard output (-1 when no pipe could be made).
  int write_end() const { return write_end_; }
  /// After the program: the file the command reads, from its start, or -1.
  /// The caller owns it.
  int Finish() {
    if (write_end_ >= 0) ::close(write_end_);
    write_end_ = -1;
    if (collector_.joinable()) collector_.join();
    int file = file_;
    file_ = -1;
    if (file >= 0) ::lseek(file, 0, SEEK_SET);
    return file;
  }

 private:
  static void Collect(int read_end, int file) {
    char buffer[16384];
    size_t kept = 0;
    while (kept < kPipeFileLimit) {
      ssize_t got = ::read(read_end, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      size_t take = std::min(static_cast<size_t>(got), kPipeFileLimit - kept);
      WriteAll(file, std::string_view(buffer, take));
      kept += take;
    }
    ::close(read_end);
  }

  int write_end_ = -1;
  int file_ = -1;
  std::thread collector_;
};

// "D:" alone changes the drive.
bool IsDriveChange(std::string_view word, std::string_view tail) {
  return word.size() == 2 && word[1] == ':' &&
         ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z')) &&
         TrimBlanks(tail).empty();
}

}  // namespace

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
  return Run(std::move(reader), std::move(args),
             !menu_batch_.empty() && batch.host_path == menu_batch_);
}

int Interpreter::RunLines(std::unique_ptr<LineReader> reader, std::vector<std::string> args) {
  return Run(std::move(reader), std::move(args), false);
}

int Interpreter::Run(std::unique_ptr<LineReader> reader, std::vector<std::string> args,
                     bool literal) {
  stack_.clear();
  terminated_ = false;
  terminated_status_ = kTerminatedStatus;
  exited_ = false;
  last_status_ = 0;
  stack_.push_back({std::move(reader), std::move(args), echo_, literal});
  RunUntil(0);
  if (Stopped() && !stack_.empty()) echo_ = stack_.front().caller_echo;
  stack_.clear();
  return terminated_ ? terminated_status_ : last_status_;
}

void Interpreter::RunUntil(size_t depth) {
  while (stack_.size() > depth && !Stopped()) {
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
      exited_ = true;
      break;
    }
    line_ended_ = false;
    RunLine(ExpandLine(raw, stack_.back().args, env_));
  }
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
  // A label: GOTO looks for it, and running it does nothing.
  if (line.front() == ':') return;
  if (echo_ && !quiet) WriteLine(line);
  RunStatement(line);
}

void Interpreter::RunStatement(std::string_view text) {
  CommandWord command = SplitCommandWord(text, IsBuiltin);
  const Builtin* builtin = FindBuiltin(command.word);
  if (builtin != nullptr && builtin->whole_line) {
    Streams console;
    std::swap(streams_, console);
    builtin->run(*this, command);
    std::swap(streams_, console);
    return;
  }
  if (!stack_.empty() && stack_.back().literal) {
    RunStage(text, Streams{});
    return;
  }
  ParsedLine parsed = ParseCommandLine(text);
  if (!parsed.error.empty()) {
    Message(parsed.error);
    return;
  }
  RunStages(parsed.stages);
}

void Interpreter::RunStages(const std::vector<CommandStage>& stages) {
  const CommandStage& only = stages.front();
  if (stages.size() == 1 && only.input.empty() && only.output.target.empty()) {
    RunStage(only.text, Streams{});
    return;
  }
  // Every redirection is opened before anything runs; one that cannot be
  // opened stops the whole line with DOS's message.
  std::vector<OpenedStream> inputs(stages.size()), outputs(stages.size());
  auto close_all = [&] {
    for (OpenedStream& s : inputs) CloseStream(&s);
    for (OpenedStream& s : outputs) CloseStream(&s);
  };
  for (size_t i = 0; i < stages.size(); ++i) {
    std::string message;
    bool opened = true;
    if (!stages[i].input.empty())
      opened = OpenRedirection({Redirection::Kind::kInput, stages[i].input}, &inputs[i], &message);
    if (opened && !stages[i].output.target.empty())
      opened = OpenRedirection(stages[i].output, &outputs[i], &message);
    if (!opened) {
      close_all();
      Message(message);
      last_status_ = 1;  // nothing ran: IF ERRORLEVEL 1 sees the failure
      return;
    }
  }

  // Consecutive host programs run at once through real pipes; any other
  // stage hands its output on in a file, as DOS did.
  int carried = -1;  // the output of the stage before, for the next one
  size_t i = 0;
  while (i < stages.size() && !Stopped() && !line_ended_) {
    auto stream_in = [&](size_t at) {
      if (inputs[at].console) return -1;
      if (inputs[at].fd >= 0) return inputs[at].fd;
      return carried;
    };
    CommandWord first = SplitCommandWord(stages[i].text, IsBuiltin);
    Command program;
    bool host = FindBuiltin(first.word) == nullptr && !IsDriveChange(first.word, first.tail);
    if (host) {
      program = host_->FindCommand(first.word);
      host = program.kind == Command::Kind::kHostProgram;
    }
    if (!host) {
      Streams streams;
      streams.input = stream_in(i);
      int made = -1;
      if (outputs[i].fd >= 0 || outputs[i].console) {
        streams.output = outputs[i].fd;
        streams.output_is_file = outputs[i].is_file;
      } else if (i + 1 < stages.size()) {
        made = MakePipeFile();
        streams.output = made;
      }
      RunStage(stages[i].text, streams);
      if (carried >= 0) ::close(carried);
      carried = made;
      if (carried >= 0) ::lseek(carried, 0, SEEK_SET);
      ++i;
      continue;
    }
    // The run of host programs from stage i.
    std::vector<ProgramLaunch> launches;
    std::optional<PipeToBuiltin> to_builtin;
    size_t end = i;
    while (end < stages.size()) {
      CommandWord word = SplitCommandWord(stages[end].text, IsBuiltin);
      Command found = program;
      if (end > i) {
        if (FindBuiltin(word.word) != nullptr || IsDriveChange(word.word, word.tail)) break;
        found = host_->FindCommand(word.word);
        if (found.kind != Command::Kind::kHostProgram) break;
      }
      ProgramLaunch launch{found, HostArguments(word.word, word.tail), -1, -1};
      launch.input = end == i ? stream_in(end) : inputs[end].fd;
      bool last = end + 1 == stages.size();
      bool redirected = outputs[end].fd >= 0 || outputs[end].console;
      if (redirected) {
        launch.output = outputs[end].fd;
      } else if (!last) {
        // A pipe into the next stage when it is a host program too, else a
        // file that the next stage reads.
        CommandWord next = SplitCommandWord(stages[end + 1].text, IsBuiltin);
        bool next_host = FindBuiltin(next.word) == nullptr &&
                         !IsDriveChange(next.word, next.tail) &&
                         host_->FindCommand(next.word).kind == Command::Kind::kHostProgram;
        bool own_input = inputs[end + 1].fd >= 0 || inputs[end + 1].console;
        if (next_host && !own_input) {
          launch.output = kPipeToNext;
        } else {
          const Builtin* builtin = FindBuiltin(next.word);
          bool reads = builtin != nullptr
                           ? builtin->reads_input
                           : host_->FindCommand(next.word).kind == Command::Kind::kDosProgram;
          to_builtin.emplace(!own_input && reads);
          launch.output = to_builtin->write_end();
        }
      }
      launches.push_back(std::move(launch));
      ++end;
      if (launches.back().output != kPipeToNext) break;
    }
    RunHostGroup(launches);
    if (carried >= 0) ::close(carried);
    carried = to_builtin ? to_builtin->Finish() : -1;
    i = end;
  }
  if (carried >= 0) ::close(carried);
  close_all();
}

void Interpreter::RunHostGroup(const std::vector<ProgramLaunch>& launches) {
  if (launches.empty()) return;
  std::vector<ProgramEnd> ends = host_->RunPrograms(launches);
  bool interrupted = false, terminated = false;
  for (size_t i = 0; i < ends.size() && i < launches.size(); ++i) {
    if (!ends[i].started) Message(CannotStartMessage(launches[i].program.dos_path, ends[i].error));
    interrupted = interrupted || ends[i].interrupted;
    terminated = terminated || ends[i].terminated;
  }
  if (ends.empty()) return;
  last_status_ = ends.back().started ? ends.back().status : 1;
  if (interrupted) {
    host_->Write("\n");
    if (AskTerminate()) terminated_ = true;
  } else if (terminated) {
    terminated_ = true;
  }
}

void Interpreter::RunStage(std::string_view text, const Streams& streams) {
  Streams saved = streams_;
  streams_ = streams;
  CommandWord command = SplitCommandWord(text, IsBuiltin);
  if (IsDriveChange(command.word, command.tail)) {
    int drive = UpperDos(command.word)[0] - 'A';
    if (DriveFolder(drive).empty())
      Message(kInvalidDrive);
    else
      SelectDriveNumber(drive);
  } else if (const Builtin* builtin = FindBuiltin(command.word)) {
    builtin->run(*this, command);
  } else if (!command.word.empty()) {
    RunExternal(command.word, command.tail, false, streams_);
  }
  streams_ = saved;
}

void Interpreter::RunExternal(std::string_view word, std::string_view tail, bool called,
                              const Streams& streams) {
  Command command = host_->FindCommand(word);
  switch (command.kind) {
    case Command::Kind::kNotFound:
      Message(kBadCommand);
      break;
    case Command::Kind::kDosProgram:
      HandleEnd(host_->RunDosProgram({command, std::string(tail), streams.input, streams.output,
                                      env_.entries()}),
                command);
      break;
    case Command::Kind::kNotExecutable:
      Message(NotExecutableMessage(command.dos_path));
      break;
    case Command::Kind::kBatch:
      StartBatch(command, word, tail, called);
      break;
    case Command::Kind::kHostProgram:
      if (streams.input < 0 && streams.output < 0) {
        HandleEnd(host_->RunProgram(command, HostArguments(word, tail)), command);
      } else {
        RunHostGroup({ProgramLaunch{command, HostArguments(word, tail), streams.input,
                                    streams.output}});
      }
      break;
  }
}

void Interpreter::HandleEnd(const ProgramEnd& end, const Command& program) {
  last_status_ = end.started ? end.status : 1;
  // The menu rewrites QX.BAT only as it ends with status 0; after any
  // other end the lines after it are the last run's, and reading on
  // would run its program again. All batch processing ends, with the
  // menu's status.
  const bool menu_failed = !menu_program_.empty() && program.host_path == menu_program_ &&
                           last_status_ != 0 && !end.terminated;
  if (!end.started) WriteLine(CannotStartMessage(program.dos_path, end.error));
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
  bool literal = !menu_batch_.empty() && batch.host_path == menu_batch_;
  if (called || stack_.empty()) {
    stack_.push_back({std::move(reader), std::move(args), echo_, literal});
  } else {
    // Chaining: the new batch takes the running one's place; when it ends,
    // control goes back to whatever had called the one it replaced.
    stack_.back().reader = std::move(reader);
    stack_.back().args = std::move(args);
    stack_.back().literal = literal;
    line_ended_ = true;
  }
}

void Interpreter::WriteLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  host_->Write(line);
}

void Interpreter::Out(std::string_view text) {
  if (streams_.output < 0)
    host_->Write(text);
  else
    WriteAll(streams_.output, text);
}

void Interpreter::OutLine(std::string_view text) {
  std::string line(text);
  line += streams_.output_is_file ? "\r\n" : "\n";
  Out(line);
}

void Interpreter::Message(std::string_view line) { WriteLine(line); }

int Interpreter::ReadKey() {
  if (streams_.input < 0) return host_->WaitKey();
  unsigned char byte = 0;
  for (;;) {
    ssize_t got = ::read(streams_.input, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    return got == 1 ? byte : kKeyEndOfInput;
  }
}

void Interpreter::SetVariable(std::string_view name, std::string_view value) {
  for (const Environment::Entry& entry : env_.entries())
    if (EqualsCaseBlind(entry.first, name)) host_->SetVariable(entry.first, nullptr);
  env_.Set(name, value);
  if (const std::string* set = env_.Find(UpperDos(name)))
    host_->SetVariable(UpperDos(name), set);
}

void Interpreter::Goto(std::string_view label) {
  LineReader& reader = *stack_.back().reader;
  reader.Rewind();
  for (;;) {
    std::string raw;
    ReadResult read = reader.ReadNext(&raw);
    if (read == ReadResult::kMissing) {
      WriteLine(kBatchMissing);
      exited_ = true;
      return;
    }
    if (read == ReadResult::kEnd) {
      // A missing label ends the batch file that looked for it; a batch
      // file that CALLed it goes on.
      WriteLine(kLabelNotFound);
      echo_ = stack_.back().caller_echo;
      stack_.pop_back();
      line_ended_ = true;
      return;
    }
    std::string_view line = TrimBlanks(raw);
    if (line.empty() || line.front() != ':') continue;
    line.remove_prefix(1);
    size_t end = 0;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    if (EqualsCaseBlind(line.substr(0, end), label)) {
      line_ended_ = true;
      return;
    }
  }
}

void Interpreter::Shift() {
  std::vector<std::string>& args = stack_.back().args;
  if (!args.empty()) args.erase(args.begin());
}

void Interpreter::Exit() {
  exited_ = true;
  line_ended_ = true;
}

void Interpreter::Call(std::string_view text) {
  text = TrimBlanks(text);
  if (text.empty()) return;
  CommandWord command = SplitCommandWord(text, IsBuiltin);
  if (FindBuiltin(command.word) != nullptr || IsDriveChange(command.word, command.tail)) {
    RunStage(text, streams_);
    return;
  }
  RunExternal(command.word, command.tail, true, streams_);
}

void Interpreter::RunCommandLine(std::string_view text, bool finish_calls) {
  size_t depth = stack_.size();
  RunStatement(text);
  if (finish_calls && stack_.size() > depth) {
    RunUntil(depth);
    // A GOTO in the called batch file was its own, not this line's.
    line_ended_ = false;
  }
}
