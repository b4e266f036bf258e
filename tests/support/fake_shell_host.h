// A fake world for the interpreter's tests: batch files as lists of lines,
// programs that only record how they were called (and print what they are
// told to), scripted keys.
#ifndef QX_TESTS_SUPPORT_FAKE_SHELL_HOST_H
#define QX_TESTS_SUPPORT_FAKE_SHELL_HOST_H

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/dos_names.h"
#include "shell/interpreter.h"

// Serves a list of lines, then the end.
class ListReader : public LineReader {
 public:
  explicit ListReader(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  ReadResult ReadNext(std::string* line) override {
    if (next_ == lines_.size()) return ReadResult::kEnd;
    *line = lines_[next_++];
    return ReadResult::kLine;
  }
  void Rewind() override { next_ = 0; }

 private:
  std::vector<std::string> lines_;
  size_t next_ = 0;
};

struct ProgramRun {
  std::string program;
  std::vector<std::string> args;
  bool operator==(const ProgramRun&) const = default;
};

class FakeHost : public ShellHost {
 public:
  void Write(std::string_view text) override { output += text; }
  void ClearScreen() override { output += "<CLS>"; }
  int WaitKey() override {
    if (on_key) on_key();
    if (keys.empty()) return kKeyEndOfInput;
    int key = keys.front();
    keys.pop_front();
    return key;
  }
  Command FindCommand(std::string_view word) override {
    auto found = commands.find(UpperDos(word));
    return found == commands.end() ? Command{} : found->second;
  }
  std::unique_ptr<LineReader> OpenBatch(const Command& batch) override {
    if (open_batch) return open_batch(batch);
    auto found = batches.find(batch.host_path);
    if (found == batches.end()) return nullptr;
    return std::make_unique<ListReader>(found->second);
  }
  ProgramEnd RunProgram(const Command& program, const std::vector<std::string>& args) override {
    runs.push_back({program.dos_path, args});
    if (on_run) on_run(program);
    ProgramEnd end;
    end.started = true;
    end.interrupted = interrupt_runs;
    end.terminated = terminate_runs;
    end.status = statuses.count(program.dos_path) ? statuses.at(program.dos_path) : 0;
    return end;
  }
  // Each program reads all of its input (a descriptor, or nothing from the
  // console) and writes what `prints` holds for it, then its input in upper
  // case when `shouts` names it; a pipe runs them one after the other.
  std::vector<ProgramEnd> RunPrograms(const std::vector<ProgramLaunch>& launches) override {
    std::vector<ProgramEnd> ends;
    std::string piped;
    for (size_t i = 0; i < launches.size(); ++i) {
      const ProgramLaunch& launch = launches[i];
      std::string input = i > 0 && launches[i - 1].output == kPipeToNext ? piped : ReadAll(launch.input);
      inputs.push_back(input);
      std::string out = prints.count(launch.program.dos_path) ? prints.at(launch.program.dos_path) : "";
      if (shouts.count(launch.program.dos_path))
        for (char c : input) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (launch.output == kPipeToNext)
        piped = out;
      else if (launch.output < 0)
        output += out;
      else if (!WriteToPipe(launch.output, out))
        ADD_FAILURE() << "short write";
      ends.push_back(RunProgram(launch.program, launch.args));
    }
    return ends;
  }
  // A DOS program, when `dos_runs` is set, runs as a host program does in
  // RunPrograms (what `prints` holds, its input upper-cased when `shouts`
  // names it) on the launch's descriptors; else the host refuses, as one
  // without DOSBox does. Each launch is kept.
  ProgramEnd RunDosProgram(const DosLaunch& launch) override {
    dos_launches.push_back(launch);
    if (!dos_runs) return ShellHost::RunDosProgram(launch);
    return RunPrograms({ProgramLaunch{launch.program, {launch.program.dos_path}, launch.input,
                                      launch.output}})
        .front();
  }
  void SetVariable(const std::string& name, const std::string* value) override {
    if (value == nullptr)
      variables.erase(name);
    else
      variables[name] = *value;
  }
  // A write that a closed pipe ends (the program's SIGPIPE) rather than this
  // process.
  static bool WriteToPipe(int fd, const std::string& out) {
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old);
    ssize_t put = ::write(fd, out.data(), out.size());
    int failure = errno;
    ::sigaction(SIGPIPE, &old, nullptr);
    return put == static_cast<ssize_t>(out.size()) || (put < 0 && failure == EPIPE);
  }
  static std::string ReadAll(int fd) {
    std::string data;
    char buffer[512];
    ssize_t got;
    while (fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0)
      data.append(buffer, static_cast<size_t>(got));
    return data;
  }

  // Adds a batch file that FindCommand knows by `name` ("SUB" and "SUB.BAT").
  void AddBatch(const std::string& name, std::vector<std::string> lines) {
    Command batch{Command::Kind::kBatch, "C:\\" + name + ".BAT", "/" + name + ".BAT"};
    commands[name] = batch;
    commands[name + ".BAT"] = batch;
    batches[batch.host_path] = std::move(lines);
  }
  void AddCommand(const std::string& name, Command::Kind kind) {
    commands[name] = Command{kind, "C:\\TOOLS\\" + name + ".EXE", "/tools/" + name + ".exe"};
  }

  std::string output;
  std::deque<int> keys;
  std::map<std::string, Command> commands;
  std::map<std::string, std::vector<std::string>> batches;
  std::vector<ProgramRun> runs = {};
  std::map<std::string, int> statuses;  // exit status by program
  bool interrupt_runs = false;
  bool terminate_runs = false;
  std::map<std::string, std::string> prints;   // what a program writes, by program
  std::set<std::string> shouts;                // programs that write their input upper-cased
  bool dos_runs = false;                       // DOS programs run (see RunDosProgram)
  std::vector<DosLaunch> dos_launches;
  std::vector<std::string> inputs;             // what each piped or redirected program read
  std::map<std::string, std::string> variables;  // what SetVariable set
  std::function<void(const Command&)> on_run;
  std::function<void()> on_key;  // called as a key is waited for
  std::function<std::unique_ptr<LineReader>(const Command&)> open_batch;
};

#endif  // QX_TESTS_SUPPORT_FAKE_SHELL_HOST_H
