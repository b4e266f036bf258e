#include "shell/dosbox_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "shell/host_program.h"

namespace {

// How long the note about a run without a keyboard waits, and how long
// DOSBox gets to quit on SIGTERM before it is killed.
constexpr int kHeadlessNoteSeconds = 3;
constexpr int kStopGraceSeconds = 3;

// SIGINT, SIGQUIT, SIGTERM, SIGHUP and SIGCHLD blocked (to be taken with
// sigtimedwait) and SIGCHLD at its default for as long as it lives: a
// SIGCHLD left ignored would reap DOSBox behind waitpid's back.
class WatchedSignals {
 public:
  WatchedSignals() {
    sigemptyset(&watched_);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&watched_, sig);
    sigemptyset(&child_only_);
    sigaddset(&child_only_, SIGCHLD);
    struct sigaction default_child {};
    default_child.sa_handler = SIG_DFL;
    sigemptyset(&default_child.sa_mask);
    sigaction(SIGCHLD, &default_child, &old_child_);
    sigprocmask(SIG_BLOCK, &watched_, &old_mask_);
  }
  // Anything that arrived meanwhile and was not taken stays pending for the
  // old mask; a SIGCHLD of ours is of no use to anyone.
  ~WatchedSignals() {
    struct timespec zero {};
    while (::sigtimedwait(&child_only_, nullptr, &zero) > 0) {
    }
    sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
    sigaction(SIGCHLD, &old_child_, nullptr);
  }
  WatchedSignals(const WatchedSignals&) = delete;
  WatchedSignals& operator=(const WatchedSignals&) = delete;
  const sigset_t& watched() const { return watched_; }
  const sigset_t& child_only() const { return child_only_; }

 private:
  sigset_t watched_{}, child_only_{}, old_mask_{};
  struct sigaction old_child_ {};
};

// Stops DOSBox (its whole session) and reaps it: SIGTERM, then SIGKILL when
// it has not quit within the grace time. SIGCHLD is blocked by the caller.
void StopDosbox(pid_t pid, const sigset_t& child_only) {
  ::kill(-pid, SIGTERM);
  ::kill(pid, SIGTERM);
  struct timespec grace {
    kStopGraceSeconds, 0
  };
  for (;;) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno == ECHILD)) return;
    if (::sigtimedwait(&child_only, nullptr, &grace) < 0 && errno == EAGAIN) break;
  }
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

double SecondsSince(const struct timespec& start) {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec - start.tv_sec) +
         static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

// The child's side of the fork: its own session, killed with this process,
// the log as its output, then DOSBox. Never returns.
[[noreturn]] void ExecDosbox(const DosboxStart& start, pid_t parent, int report) {
  ::setsid();
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);
  std::string log = start.run_dir + "/dosbox.log";
  int null_in = ::open("/dev/null", O_RDONLY);
  int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (null_in >= 0) ::dup2(null_in, STDIN_FILENO);
  if (log_fd >= 0) {
    ::dup2(log_fd, STDOUT_FILENO);
    ::dup2(log_fd, STDERR_FILENO);
  }
  if (::chdir(start.run_dir.c_str()) != 0) ::_exit(127);
  ::setenv("SDL_VIDEODRIVER", start.headless ? "dummy" : "x11", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (!start.view.empty()) {
    const char* preload = std::getenv("LD_PRELOAD");
    std::string libraries = start.view;
    if (preload != nullptr && *preload != '\0') libraries += std::string(":") + preload;
    ::setenv("LD_PRELOAD", libraries.c_str(), 1);
    ::setenv("QX_DOSBOX_VIEW", start.run_dir.c_str(), 1);
  }
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGQUIT, SIG_DFL);
  ::signal(SIGXFSZ, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const char* argv[] = {start.binary.c_str(), "-conf", start.config.c_str(), nullptr};
  ::execv(start.binary.c_str(), const_cast<char* const*>(argv));
  ReportExecFailure(report);
}

// Forks and execs DOSBox: its pid, or -1 with `error` saying why.
pid_t SpawnDosbox(const DosboxStart& start, std::string* error) {
  int report[2];
  pid_t parent = ::getpid();
  std::fflush(nullptr);
  if (::pipe2(report, O_CLOEXEC) != 0) {
    *error = std::strerror(errno);
    return -1;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    ExecDosbox(start, parent, report[1]);
  }
  int failure = pid < 0 ? errno : 0;
  ::close(report[1]);
  if (pid >= 0) failure = ReadExecFailure(report[0]);
  ::close(report[0]);
  if (pid < 0) {
    *error = std::strerror(failure);
    return -1;
  }
  if (failure != 0) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    *error = "DOSBox (" + start.binary + ") could not start: " + std::strerror(failure);
    return -1;
  }
  return pid;
}

}  // namespace

DosboxWait RunDosbox(const DosboxStart& start, const std::function<void(std::string_view)>& write,
                     const std::function<void(int pid)>& before_stop) {
  DosboxWait wait;
  WatchedSignals signals;
  pid_t pid = SpawnDosbox(start, &wait.error);
  if (pid < 0) return wait;
  std::string program(start.program);
  if (!start.headless)
    write("(" + program + " runs in a DOSBox window; the batch goes on when it ends)\n");
  struct timespec began {};
  ::clock_gettime(CLOCK_MONOTONIC, &began);
  bool noted = !start.headless;
  DosboxWatcher* watcher = start.watcher;
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      wait.exited = true;
      return wait;
    }
    if (watcher != nullptr && !watcher->Poll(pid)) {
      wait.interrupted = true;
      break;
    }
    bool live = watcher != nullptr && watcher->live();
    int timeout = live ? watcher->timeout() : start.timeout;
    if (live) noted = true;
    double elapsed = SecondsSince(began);
    double next = 3600;
    if (!noted) next = kHeadlessNoteSeconds - elapsed;
    if (timeout > 0 && timeout - elapsed < next) next = timeout - elapsed;
    if (timeout > 0 && elapsed >= timeout) {
      wait.timed_out = true;
      wait.timed_out_live = live;
      if (before_stop) before_stop(pid);
      break;
    }
    if (!noted && elapsed >= kHeadlessNoteSeconds) {
      noted = true;
      std::string limit = timeout > 0 ? "it is stopped after " + std::to_string(timeout) + " s"
                                      : "it has no time limit";
      write("(" + program + " is still running in DOSBox without a display, so it has no keyboard; " +
            limit + ", Ctrl-C stops it now)\n");
      continue;
    }
    if (next < 0.01) next = 0.01;
    if (watcher != nullptr) {
      // The watcher waits (for the terminal's keys) between its looks; the
      // signals wait meanwhile, and are taken at once after.
      watcher->Wait(static_cast<int>(next * 1000));
      next = 0;
    }
    auto whole = static_cast<time_t>(next);
    struct timespec pause {
      whole, static_cast<long>((next - static_cast<double>(whole)) * 1e9)
    };
    int sig = ::sigtimedwait(&signals.watched(), nullptr, &pause);
    if (sig == SIGINT) {
      wait.interrupted = true;
      break;
    }
    if (sig == SIGTERM || sig == SIGHUP) {
      wait.fatal_signal = sig;
      break;
    }
  }
  StopDosbox(pid, signals.child_only());
  return wait;
}
