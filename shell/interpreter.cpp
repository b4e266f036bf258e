// The batch interpreter: a stack of running batch files, one line at a time.
//
// The stack holds the batch files that CALL has entered, the running one on
// top. Each line is read through its batch file's LineReader only when it is
// its turn, so a batch file rewritten by a program it started is read on
// from where that program's line ended.
#include "host/dos_names.h"
#include "shell/interpreter.h"

#include <fcntl.h>
#include <poll.h>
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

std::vector<std::string> SplitAtBlanks(std::string_view tail) { return SplitWords(tail, IsBlank); }

std::unique_ptr<BatchFile> Interpreter::OpenBatchFile(const Command& batch,
                                                      std::vector<std::string> args) {
  std::unique_ptr<LineReader> reader = host_->OpenBatch(batch);
  if (!reader) {
    WriteLine(kBatchMissing);
    return nullptr;
  }
  bool literal = !menu_batch_.empty() && batch.host_path == menu_batch_;
  return std::make_unique<BatchFile>(std::move(reader), std::move(args), echo_, literal);
}

int Interpreter::RunBatch(const Command& batch, std::vector<std::string> args) {
  std::unique_ptr<BatchFile> file = OpenBatchFile(batch, std::move(args));
  return file ? Run(std::move(*file)) : 1;
}

int Interpreter::RunLines(std::unique_ptr<LineReader> reader, std::vector<std::string> args) {
  return Run(BatchFile(std::move(reader), std::move(args), echo_, false));
}

int Interpreter::Run(BatchFile batch) {
  stack_.clear();
  terminated_ = false;
  terminated_status_ = kTerminatedStatus;
  exited_ = false;
  last_status_ = 0;
  stack_.push_back(std::move(batch));
  RunUntil(0);
  if (Stopped() && !stack_.empty()) echo_ = stack_.front().caller_echo();
  stack_.clear();
  return terminated_ ? terminated_status_ : last_status_;
}

void Interpreter::EndBatchFile() {
  echo_ = stack_.back().caller_echo();
  stack_.pop_back();
}

void Interpreter::RunUntil(size_t depth) {
  while (stack_.size() > depth && !Stopped()) {
    std::string line;
    ReadResult read = stack_.back().NextLine(env_, touches_, &line);
    if (read == ReadResult::kEnd) {
      EndBatchFile();
      continue;
    }
    if (read == ReadResult::kMissing) {
      // As on DOS, a batch file that has gone ends all batch processing.
      WriteLine(kBatchMissing);
      exited_ = true;
      break;
    }
    line_ended_ = false;
    RunLine(line);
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
  if (echo_ && !quiet) {
    // Each line is shown after the prompt that PROMPT set, or alone.
    const std::string* prompt = env_.Find("PROMPT");
    WriteLine(prompt != nullptr ? ExpandPrompt(*prompt) + std::string(line) : std::string(line));
  }
  RunStatement(line);
}

void Interpreter::RunStatement(std::string_view text) {
  CommandWord command = SplitCommandWord(text, IsBuiltin);
  const Builtin* builtin = FindBuiltin(command.word);
  if (builtin != nullptr && builtin->whole_line) {
    if (!builtin->inert) ++touches_;
    Streams console;
    std::swap(streams_, console);
    RunBuiltin(*builtin, *this, command);
    std::swap(streams_, console);
    return;
  }
  if (!stack_.empty() && stack_.back().literal()) {
    RunStage(Plan(text), Streams{});
    return;
  }
  ParsedLine parsed = ParseCommandLine(text);
  if (!parsed.error.empty()) {
    Message(parsed.error);
    return;
  }
  RunStages(parsed.stages);
}

Interpreter::PlannedStage Interpreter::Plan(std::string_view text) {
  PlannedStage stage;
  stage.command = SplitCommandWord(text, IsBuiltin);
  const CommandWord& command = stage.command;
  if (IsDriveChange(command.word, command.tail)) {
    stage.kind = PlannedStage::Kind::kDriveChange;
    return stage;
  }
  stage.builtin = FindBuiltin(command.word);
  std::string_view called = TrimBlanks(command.tail);
  if (stage.builtin != nullptr && stage.builtin->run == RunCall && !called.empty()) {
    // CALL runs its command as that command's own stage would, a batch
    // file returning to the line after it.
    PlannedStage inner = Plan(called);
    inner.called = true;
    return inner;
  }
  if (stage.builtin != nullptr) {
    stage.kind = PlannedStage::Kind::kBuiltin;
    // "XCOPY.EXE A B" is XCOPY's program named whole: the word was cut at
    // its dot, and the extension is no part of the tail. A file of that
    // name, where there is one, is what DOS ran: DOS's own tool runs only
    // where there is none.
    std::string_view tail = command.tail;
    if (command.joined && tail.size() >= 4 && FindDosTool(command.word) != nullptr &&
        FindDosTool(std::string(command.word) + std::string(tail.substr(0, 4))) != nullptr &&
        (tail.size() == 4 || IsBlank(tail[4]) || tail[4] == '/')) {
      CommandWord whole = SplitCommandWord(text, nullptr);
      Command file = host_->FindCommand(whole.word);
      if (file.kind != Command::Kind::kNotFound) {
        stage.kind = PlannedStage::Kind::kProgram;
        stage.builtin = nullptr;
        stage.command = whole;
        stage.program = file;
        return stage;
      }
      stage.command.tail = tail.substr(tail.size() == 4 ? 4 : IsBlank(tail[4]) ? 5 : 4);
      stage.command.joined = tail.size() > 4 && tail[4] == '/';
    }
  } else if (!command.word.empty()) {
    stage.kind = PlannedStage::Kind::kProgram;
    stage.program = host_->FindCommand(command.word);
    // "C:\DOS\XCOPY" with no such file: DOS's own XCOPY, built in.
    const Builtin* tool = stage.program.kind == Command::Kind::kNotFound
                              ? FindDosTool(command.word)
                              : nullptr;
    if (tool != nullptr) {
      stage.kind = PlannedStage::Kind::kBuiltin;
      stage.builtin = tool;
    }
  }
  return stage;
}

// Every redirection of a line, opened before anything of it runs; closed
// when the line is done.
struct Interpreter::LineStreams {
  std::vector<OpenedStream> inputs, outputs;
  ~LineStreams() {
    for (OpenedStream& s : inputs) CloseStream(&s);
    for (OpenedStream& s : outputs) CloseStream(&s);
  }
  bool Redirected(size_t stage) const {
    return outputs[stage].fd >= 0 || outputs[stage].console;
  }
  bool OwnInput(size_t stage) const { return inputs[stage].fd >= 0 || inputs[stage].console; }
  // The stage's input: its own redirection, or what the stage before left.
  int InputOf(size_t stage, int carried) const {
    if (inputs[stage].console) return -1;
    return inputs[stage].fd >= 0 ? inputs[stage].fd : carried;
  }
  // Opens them all; on the first that cannot be opened, DOS's message.
  bool Open(const std::vector<CommandStage>& stages, std::string* message) {
    inputs.resize(stages.size());
    outputs.resize(stages.size());
    for (size_t i = 0; i < stages.size(); ++i) {
      if (!stages[i].input.empty() &&
          !OpenRedirection({Redirection::Kind::kInput, stages[i].input}, &inputs[i], message))
        return false;
      if (!stages[i].output.target.empty() &&
          !OpenRedirection(stages[i].output, &outputs[i], message))
        return false;
    }
    return true;
  }
};

void Interpreter::RunStages(const std::vector<CommandStage>& stages) {
  std::vector<PlannedStage> plan;
  for (const CommandStage& stage : stages) plan.push_back(Plan(stage.text));
  const CommandStage& only = stages.front();
  if (stages.size() == 1 && only.input.empty() && only.output.target.empty()) {
    RunStage(plan.front(), Streams{});
    return;
  }
  // A file opened for writing may be the batch file itself; one opened for
  // reading may be a FIFO that waits for another process.
  ++touches_;
  // Every redirection is opened before anything runs; one that cannot be
  // opened stops the whole line with DOS's message.
  LineStreams io;
  std::string message;
  if (!io.Open(stages, &message)) {
    Message(message);
    last_status_ = 1;  // nothing ran: IF ERRORLEVEL 1 sees the failure
    return;
  }
  RunPlan(plan, io);
}

void Interpreter::RunPlan(const std::vector<PlannedStage>& plan, const LineStreams& io) {
  // Consecutive host programs run at once through real pipes; any other
  // stage hands its output on in a file, as DOS did.
  int carried = -1;  // the output of the stage before, for the next one
  size_t i = 0;
  while (i < plan.size() && !Stopped() && !line_ended_) {
    if (plan[i].IsHostProgram()) {
      i = RunHostPrograms(plan, io, i, &carried);
      continue;
    }
    Streams streams;
    streams.input = io.InputOf(i, carried);
    int made = -1;
    if (io.Redirected(i)) {
      streams.output = io.outputs[i].fd;
      streams.output_is_file = io.outputs[i].is_file;
    } else if (i + 1 < plan.size()) {
      made = MakePipeFile();
      streams.output = made;
    }
    RunStage(plan[i], streams);
    if (carried >= 0) ::close(carried);
    carried = made;
    if (carried >= 0) ::lseek(carried, 0, SEEK_SET);
    ++i;
  }
  if (carried >= 0) ::close(carried);
}

size_t Interpreter::RunHostPrograms(const std::vector<PlannedStage>& plan, const LineStreams& io,
                                    size_t from, int* carried) {
  // The run of host programs from stage `from`: each pipes straight into
  // the next one that is a host program too and has no input of its own.
  std::vector<ProgramLaunch> launches;
  std::optional<PipeToBuiltin> to_builtin;
  size_t end = from;
  for (; end < plan.size() && (end == from || plan[end].IsHostProgram()); ++end) {
    const PlannedStage& stage = plan[end];
    ProgramLaunch launch{stage.program, HostArguments(stage.command.word, stage.command.tail)};
    launch.input = end == from ? io.InputOf(end, *carried) : io.inputs[end].fd;
    if (io.Redirected(end)) {
      launch.output = io.outputs[end].fd;
    } else if (end + 1 < plan.size()) {
      const PlannedStage& next = plan[end + 1];
      bool own_input = io.OwnInput(end + 1);
      if (next.IsHostProgram() && !own_input) {
        launch.output = kPipeToNext;
      } else {
        // Any other next stage reads a file of what this one wrote.
        // A builtin that reads its input, or a DOS program (which DOSBox
        // feeds from that file), gets what this one wrote.
        bool reads = next.kind == PlannedStage::Kind::kBuiltin
                         ? !next.called && next.builtin->reads_input
                         : next.IsDosProgram();
        to_builtin.emplace(!own_input && reads);
        launch.output = to_builtin->write_end();
      }
    }
    launches.push_back(std::move(launch));
    if (launches.back().output != kPipeToNext) {
      ++end;
      break;
    }
  }
  RunHostGroup(launches);
  if (*carried >= 0) ::close(*carried);
  *carried = to_builtin ? to_builtin->Finish() : -1;
  return end;
}

void Interpreter::RunHostGroup(const std::vector<ProgramLaunch>& launches) {
  if (launches.empty()) return;
  std::vector<ProgramEnd> ends = host_->RunPrograms(launches);
  bool interrupted = false, terminated = false;
  int terminated_status = 0;  // that of the first program stopped from outside
  for (size_t i = 0; i < ends.size() && i < launches.size(); ++i) {
    if (!ends[i].started) Message(CannotStartMessage(launches[i].program.dos_path, ends[i].error));
    interrupted = interrupted || ends[i].interrupted;
    if (ends[i].terminated && !terminated) terminated_status = ends[i].status;
    terminated = terminated || ends[i].terminated;
  }
  if (ends.empty()) return;
  last_status_ = ends.back().started ? ends.back().status : 1;
  if (interrupted) {
    host_->Write("\n");
    if (AskTerminate()) terminated_ = true;
  } else if (terminated) {
    terminated_ = true;
    terminated_status_ = terminated_status;
  }
}

void Interpreter::RunStage(const PlannedStage& stage, const Streams& streams) {
  Streams saved = streams_;
  streams_ = streams;
  switch (stage.kind) {
    case PlannedStage::Kind::kNothing:
      break;
    case PlannedStage::Kind::kDriveChange: {
      int drive = UpperDos(stage.command.word)[0] - 'A';
      if (DriveFolder(drive).empty())
        Message(kInvalidDrive);
      else
        SelectDriveNumber(drive);
      break;
    }
    case PlannedStage::Kind::kBuiltin:
      if (!stage.builtin->inert) ++touches_;
      RunBuiltin(*stage.builtin, *this, stage.command);
      break;
    case PlannedStage::Kind::kProgram:
      ++touches_;  // a program, or a batch file started
      RunProgram(stage, streams_);
      break;
  }
  streams_ = saved;
}

void Interpreter::RunProgram(const PlannedStage& stage, const Streams& streams) {
  const Command& command = stage.program;
  std::string_view word = stage.command.word, tail = stage.command.tail;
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
      StartBatch(stage);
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
    // such as the menu's last launch line. The run ends with the program's
    // status (128 + the signal), not the one for an answer of Y.
    terminated_ = true;
    terminated_status_ = last_status_;
  } else if (end.started && end.interrupted) {
    host_->Write("\n");
    if (AskTerminate()) terminated_ = true;
  }
}

void Interpreter::Pause() {
  host_->Write(kPressAnyKey);
  int key = WaitKey();
  if (key == kKeyCtrlC) {
    host_->Write("^C\n");
    if (AskTerminate()) terminated_ = true;
    return;
  }
  host_->Write("\n");
}

int Interpreter::WaitKey() {
  ++touches_;
  return host_->WaitKey();
}

bool Interpreter::AskTerminate() {
  return AskYesNo(
      kTerminateBatch, true, [this] { return WaitKey(); },
      [this](std::string_view text) { host_->Write(text); },
      [this](std::string_view text) { WriteLine(text); });
}

void Interpreter::StartBatch(const PlannedStage& stage) {
  const Command& batch = stage.program;
  if (stage.called && stack_.size() >= kMaxBatchNesting) {
    // Too deep for any honest nesting: a batch file calling itself without
    // end. All batch processing ends here, as on DOS when memory ran out.
    WriteLine(NestingTooDeepMessage(batch.dos_path, kMaxBatchNesting));
    terminated_ = true;
    terminated_status_ = kNestingTooDeepStatus;
    return;
  }
  // A batch file's arguments are parted by any separator (CALL X a=b).
  std::vector<std::string> args = SplitArguments(stage.command.tail);
  args.insert(args.begin(), std::string(stage.command.word));
  std::unique_ptr<BatchFile> file = OpenBatchFile(batch, std::move(args));
  if (!file) return;
  if (stage.called || stack_.empty()) {
    stack_.push_back(std::move(*file));
  } else {
    // Chaining: the new batch takes the running one's place; when it ends,
    // control goes back to whatever had called the one it replaced.
    stack_.back().ChainTo(std::move(*file));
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

int Interpreter::ReadKeyWithin(int wait_ms) {
  if (streams_.input < 0) return host_->WaitKeyWithin(wait_ms);
  struct pollfd input = {streams_.input, POLLIN, 0};
  int ready;
  do ready = ::poll(&input, 1, wait_ms);
  while (ready < 0 && errno == EINTR);
  return ready == 0 ? kKeyTimedOut : ReadKey();
}

int Interpreter::ReadKey() {
  ++touches_;
  if (streams_.input < 0) return host_->WaitKey();
  unsigned char byte = 0;
  for (;;) {
    ssize_t got = ::read(streams_.input, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    return got == 1 ? byte : kKeyEndOfInput;
  }
}

bool Interpreter::SetVariable(std::string_view name, std::string_view value) {
  const std::string* old = env_.Find(name);
  size_t now = env_.Size();
  size_t after = now - (old != nullptr ? name.size() + old->size() + 2 : 0) +
                 (value.empty() ? 0 : name.size() + value.size() + 2);
  if (after > now && after > env_limit_) return false;
  for (const Environment::Entry& entry : env_.entries())
    if (EqualsCaseBlind(entry.first, name)) host_->SetVariable(entry.first, nullptr);
  env_.Set(name, value);
  if (const std::string* set = env_.Find(UpperDos(name)))
    host_->SetVariable(UpperDos(name), set);
  return true;
}

void Interpreter::Goto(std::string_view label) {
  switch (stack_.back().Goto(label, touches_)) {
    case BatchFile::Jump::kFound:
      line_ended_ = true;
      break;
    case BatchFile::Jump::kMissing:
      WriteLine(kBatchMissing);
      exited_ = true;
      break;
    case BatchFile::Jump::kNoLabel:
      // A missing label ends the batch file that looked for it; a batch
      // file that CALLed it goes on.
      WriteLine(kLabelNotFound);
      EndBatchFile();
      line_ended_ = true;
      break;
  }
}

void Interpreter::Shift() { stack_.back().Shift(); }

void Interpreter::Exit() {
  exited_ = true;
  line_ended_ = true;
}

void Interpreter::Call(std::string_view text) {
  text = TrimBlanks(text);
  if (text.empty()) return;
  PlannedStage stage = Plan(text);
  stage.called = true;
  RunStage(stage, streams_);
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
