// fork, exec and wait, with Ctrl-C left to the child.
//
// The child reports a failed exec through a close-on-exec pipe: nothing comes
// through it when the exec succeeds, the errno when it fails, so the parent
// can tell "could not start" from "started and failed".
#include "shell/host_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shell/line_parser.h"

namespace {

// Ignores SIGINT and SIGQUIT for its lifetime, as a shell does while it waits.
class IgnoreInterrupts {
 public:
  IgnoreInterrupts() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int_);
    sigaction(SIGQUIT, &ignore, &old_quit_);
  }
  ~IgnoreInterrupts() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGQUIT, &old_quit_, nullptr);
  }
  IgnoreInterrupts(const IgnoreInterrupts&) = delete;
  IgnoreInterrupts& operator=(const IgnoreInterrupts&) = delete;

 private:
  struct sigaction old_int_ {};
  struct sigaction old_quit_ {};
};

}  // namespace

std::vector<std::string> HostArguments(std::string_view word, std::string_view tail) {
  std::vector<std::string> args{std::string(word)};
  size_t i = 0;
  while (true) {
    while (i < tail.size() && IsBlank(tail[i])) ++i;
    if (i == tail.size()) return args;
    std::string arg;
    bool quoted = false;
    for (; i < tail.size() && (quoted || !IsBlank(tail[i])); ++i) {
      if (tail[i] == '"')
        quoted = !quoted;
      else
        arg += tail[i];
    }
    args.push_back(std::move(arg));
  }
}

void ReportExecFailure(int fd) {
  int failure = errno;
  ssize_t ignored = ::write(fd, &failure, sizeof failure);
  (void)ignored;
  ::_exit(127);
}

int ReadExecFailure(int fd) {
  int failure = 0;
  ssize_t got;
  do {
    got = ::read(fd, &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  ::close(fd);
  return got == static_cast<ssize_t>(sizeof failure) ? failure : 0;
}

namespace {

// A program forked and, unless `error` says otherwise, executed.
struct Started {
  pid_t pid = -1;
  std::string error;
};

// Forks and executes one program with `input` and `output` (-1: this
// process's own) as its standard input and output. The child reports a
// failed exec through a close-on-exec pipe.
Started StartOne(const std::string& host_path, const std::vector<std::string>& args, int input,
                 int output) {
  Started started;
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  if (argv.empty()) argv.push_back(const_cast<char*>(host_path.c_str()));
  argv.push_back(nullptr);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    started.error = std::strerror(errno);
    return started;
  }
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) {
    started.error = std::strerror(errno);
    ::close(report[0]);
    ::close(report[1]);
    return started;
  }
  if (pid == 0) {
    // Ignored signals stay ignored across exec: give the program its own.
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGQUIT, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    ::close(report[0]);
    bool moved = (input < 0 || ::dup2(input, STDIN_FILENO) >= 0) &&
                 (output < 0 || ::dup2(output, STDOUT_FILENO) >= 0);
    if (moved) ::execv(host_path.c_str(), argv.data());
    ReportExecFailure(report[1]);
  }
  ::close(report[1]);
  int failure = ReadExecFailure(report[0]);
  started.pid = pid;
  if (failure != 0) started.error = std::strerror(failure);
  return started;
}

ProgramEnd WaitFor(const Started& started) {
  ProgramEnd end;
  if (started.pid < 0) {
    end.error = started.error;
    return end;
  }
  int status = 0;
  while (::waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!started.error.empty()) {
    end.error = started.error;
    return end;
  }
  end.started = true;
  if (WIFEXITED(status)) end.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    end.interrupted = WTERMSIG(status) == SIGINT;
    end.terminated = WTERMSIG(status) == SIGTERM || WTERMSIG(status) == SIGHUP ||
                     WTERMSIG(status) == SIGKILL;
    end.status = 128 + WTERMSIG(status);
  }
  return end;
}

}  // namespace

ProgramEnd RunHostProgram(const std::string& host_path, const std::vector<std::string>& args) {
  IgnoreInterrupts ignore;
  return WaitFor(StartOne(host_path, args, -1, -1));
}

std::vector<ProgramEnd> RunHostPrograms(const std::vector<ProgramLaunch>& launches) {
  IgnoreInterrupts ignore;
  std::vector<Started> started;
  int carried = -1;  // the read end of the pipe from the program before
  for (const ProgramLaunch& launch : launches) {
    int input = carried >= 0 ? carried : launch.input;
    int pipe_ends[2] = {-1, -1};
    int output = launch.output;
    if (output == kPipeToNext) {
      if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
        pipe_ends[0] = pipe_ends[1] = -1;
        output = -1;
      } else {
        output = pipe_ends[1];
      }
    }
    started.push_back(StartOne(launch.program.host_path, launch.args, input, output));
    // Both ends are the children's now: the reader must see the writer end.
    if (carried >= 0) ::close(carried);
    if (pipe_ends[1] >= 0) ::close(pipe_ends[1]);
    carried = pipe_ends[0];
  }
  if (carried >= 0) ::close(carried);
  std::vector<ProgramEnd> ends;
  for (const Started& one : started) ends.push_back(WaitFor(one));
  return ends;
}
