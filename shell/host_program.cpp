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

ProgramEnd RunHostProgram(const std::string& host_path, const std::vector<std::string>& args) {
  ProgramEnd end;
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  if (argv.empty()) argv.push_back(const_cast<char*>(host_path.c_str()));
  argv.push_back(nullptr);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    end.error = std::strerror(errno);
    return end;
  }
  std::fflush(nullptr);
  IgnoreInterrupts ignore;
  pid_t pid = ::fork();
  if (pid < 0) {
    end.error = std::strerror(errno);
    ::close(report[0]);
    ::close(report[1]);
    return end;
  }
  if (pid == 0) {
    // Ignored signals stay ignored across exec: give the program its own.
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGQUIT, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
    ::close(report[0]);
    ::execv(host_path.c_str(), argv.data());
    ReportExecFailure(report[1]);
  }
  ::close(report[1]);
  int failure = ReadExecFailure(report[0]);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (failure != 0) {
    end.error = std::strerror(failure);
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
