// The DOSBox process of one run: started in a session of its own on the
// run's configuration, waited for, and stopped on Ctrl-C, SIGTERM, SIGHUP or
// the time limit.
//
// DOSBox runs in its own session, so Ctrl-C in the terminal reaches this
// process only; it asks the kernel to kill DOSBox should this process die
// first, and SIGINT, SIGTERM, SIGHUP and the child's end are all taken with
// sigtimedwait, which also gives the time limit.
#ifndef QX_SHELL_DOSBOX_PROCESS_H
#define QX_SHELL_DOSBOX_PROCESS_H

#include <functional>
#include <string>
#include <string_view>

/// Something that follows a headless run while DOSBox runs (the live
/// screen, shell/dosbox_live.h).
class DosboxWatcher {
 public:
  virtual ~DosboxWatcher() = default;
  /// DOSBox `pid` runs: does what is due; false once the user asks to stop it.
  virtual bool Poll(int pid) = 0;
  /// True while the program is shown live: no note about the keyboard, and
  /// the time limit is timeout().
  virtual bool live() const = 0;
  virtual int timeout() const = 0;
  /// Waits at most `ms` (less when it has something to do sooner).
  virtual void Wait(int ms) = 0;
};

struct DosboxStart {
  std::string binary;
  std::string config;   // the configuration file's path
  std::string run_dir;  // DOSBox's working folder, which gets dosbox.log
  std::string view;     // the library preloaded to show qx's names under run_dir
  bool headless = true;
  int timeout = 0;           // seconds, 0: none
  std::string_view program;  // what the notes name
  DosboxWatcher* watcher = nullptr;
};

struct DosboxWait {
  bool exited = false;  // DOSBox ended by itself
  bool interrupted = false;
  bool timed_out = false;
  bool timed_out_live = false;  // and it was live in the terminal then
  int fatal_signal = 0;  // SIGTERM or SIGHUP received
  std::string error;     // DOSBox could not be started
};

/// Starts DOSBox and waits for it. With a display the terminal is told at
/// once that the program runs in a window; without one, after a few seconds,
/// that it is still running without a keyboard. `before_stop`, when set, is
/// called while DOSBox still runs, just before it is stopped at the time
/// limit (the last moment its memory can be read). `start.watcher`, when
/// set, is polled all along (see DosboxWatcher).
DosboxWait RunDosbox(const DosboxStart& start, const std::function<void(std::string_view)>& write,
                     const std::function<void(int pid)>& before_stop = {});

#endif  // QX_SHELL_DOSBOX_PROCESS_H
