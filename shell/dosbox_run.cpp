// DOSBox runs: the run's folder, the configuration, the process and its end.
//
// The drives are mounted through links in the run's folder, so a host folder
// whose path holds a '"', a '%' or blanks is mounted all the same, and the
// configuration holds no path but the run's own. The program is started by
// its DOS path when no component of it is an alias (a name with "~", which
// DOSBox may give to another file: it numbers long names in its own order);
// otherwise by a link with the program's DOS name on the spare drive. A
// current directory that has such a component is given a drive letter of
// its own.
//
// DOSBox runs in its own session, so Ctrl-C in the terminal reaches this
// process only; it asks the kernel to kill DOSBox should this process die
// first, and SIGINT, SIGTERM, SIGHUP and the child's end are all taken with
// sigtimedwait, which also gives the time limit.
#include "shell/dosbox_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/cp437.h"
#include "host/dos_paths.h"
#include "shell/command_lookup.h"
#include "shell/dosbox_launcher.h"
#include "shell/file_match.h"
#include "shell/host_program.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kInstallHint = "apt-get install dosbox";
constexpr const char* kLauncherName = "QXRUN.COM";
constexpr const char* kBatchName = "QXRUN.BAT";
// How long the note about a run without a keyboard waits, and how long
// DOSBox gets to quit on SIGTERM before it is killed.
constexpr int kHeadlessNoteSeconds = 3;
constexpr int kStopGraceSeconds = 3;

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

bool IsRunnable(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

bool LocaleIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string upper = Upper(value);
    return upper.find("UTF-8") != std::string::npos || upper.find("UTF8") != std::string::npos;
  }
  return false;
}

void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string ReadWholeFile(const fs::path& path, bool* exists) {
  std::ifstream in(path, std::ios::binary);
  *exists = static_cast<bool>(in);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteWholeFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

// The run's private folder, in $TMPDIR when its path can go into the
// configuration as it stands, else in /tmp. Its name holds this process's
// id, so that the folders of runs whose qx was killed (SIGKILL leaves no
// time to clean up) are found and removed by the next run. "" when none can
// be made.
std::string MakeRunFolder() {
  std::string base = "/tmp";
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && tmpdir[0] == '/' && std::strpbrk(tmpdir, "\"%\r\n") == nullptr)
    base = tmpdir;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::error_code failed;
  for (fs::directory_iterator it(base, failed), end; !failed && it != end; it.increment(failed)) {
    std::string name = it->path().filename().string();
    unsigned long pid = 0;
    char rest = 0;
    struct stat info {};
    if (std::sscanf(name.c_str(), "qx-dosbox.%lu.%c", &pid, &rest) == 2 && pid > 0 &&
        ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH &&
        ::lstat(it->path().c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::getuid()) {
      std::error_code ignored;
      fs::remove_all(it->path(), ignored);  // links are removed, never followed
    }
  }
  std::string templ = base + "/qx-dosbox." + std::to_string(::getpid()) + ".XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) return {};
  return templ;
}

// A free drive letter for the run, from Y: down (Z: is DOSBox's own); 0 when
// every one is taken.
char FreeLetter(const std::vector<char>& taken) {
  for (char letter = 'Y'; letter >= 'A'; --letter) {
    bool used = false;
    for (char t : taken) used = used || t == letter;
    if (!used) return letter;
  }
  return 0;
}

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

struct Wait {
  bool exited = false;  // DOSBox ended by itself
  bool interrupted = false;
  bool timed_out = false;
  int fatal_signal = 0;  // SIGTERM or SIGHUP received
  std::string error;     // DOSBox could not be started
};

// Starts DOSBox on `config` in `run_dir` and waits for it as the header says.
Wait StartAndWait(const std::string& binary, const std::string& config, const std::string& run_dir,
                  bool headless, int timeout, std::string_view program,
                  const std::function<void(std::string_view)>& write) {
  Wait wait;
  sigset_t watched, child_only, old_mask;
  sigemptyset(&watched);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&watched, sig);
  sigemptyset(&child_only);
  sigaddset(&child_only, SIGCHLD);
  // A SIGCHLD left ignored would reap DOSBox behind waitpid's back.
  struct sigaction default_child {
  }, old_child{};
  default_child.sa_handler = SIG_DFL;
  sigemptyset(&default_child.sa_mask);
  sigaction(SIGCHLD, &default_child, &old_child);
  sigprocmask(SIG_BLOCK, &watched, &old_mask);

  std::string log = run_dir + "/dosbox.log";
  int report[2];
  pid_t parent = ::getpid();
  std::fflush(nullptr);
  pid_t pid = -1;
  if (::pipe2(report, O_CLOEXEC) == 0) {
    pid = ::fork();
    if (pid < 0) {
      int failure = errno;
      ::close(report[0]);
      ::close(report[1]);
      errno = failure;
    }
  }
  if (pid == 0) {
    ::close(report[0]);
    ::setsid();
    // Should this process die in any way, DOSBox goes with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    int null_in = ::open("/dev/null", O_RDONLY);
    int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (null_in >= 0) ::dup2(null_in, STDIN_FILENO);
    if (log_fd >= 0) {
      ::dup2(log_fd, STDOUT_FILENO);
      ::dup2(log_fd, STDERR_FILENO);
    }
    if (::chdir(run_dir.c_str()) != 0) ::_exit(127);
    ::setenv("SDL_VIDEODRIVER", headless ? "dummy" : "x11", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGQUIT, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const char* argv[] = {binary.c_str(), "-conf", config.c_str(), nullptr};
    ::execv(binary.c_str(), const_cast<char* const*>(argv));
    ReportExecFailure(report[1]);
  }
  if (pid < 0) {
    wait.error = std::strerror(errno);
  } else {
    ::close(report[1]);
    int failure = ReadExecFailure(report[0]);
    if (failure != 0) {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      wait.error = "DOSBox (" + binary + ") could not start: " + std::strerror(failure);
    }
  }

  if (wait.error.empty()) {
    if (!headless)
      write("(" + std::string(program) +
            " runs in a DOSBox window; the batch goes on when it ends)\n");
    struct timespec start {};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    bool noted = !headless;
    for (;;) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        wait.exited = true;
        break;
      }
      double elapsed = SecondsSince(start);
      double next = 3600;
      if (!noted) next = kHeadlessNoteSeconds - elapsed;
      if (timeout > 0 && timeout - elapsed < next) next = timeout - elapsed;
      if (timeout > 0 && elapsed >= timeout) {
        wait.timed_out = true;
        StopDosbox(pid, child_only);
        break;
      }
      if (!noted && elapsed >= kHeadlessNoteSeconds) {
        noted = true;
        std::string limit = timeout > 0 ? "it is stopped after " + std::to_string(timeout) + " s"
                                        : "it has no time limit";
        write("(" + std::string(program) +
              " is still running in DOSBox without a display, so it has no keyboard; " + limit +
              ", Ctrl-C stops it now)\n");
        continue;
      }
      if (next < 0.01) next = 0.01;
      struct timespec pause {
        static_cast<time_t>(next),
            static_cast<long>((next - static_cast<double>(static_cast<time_t>(next))) * 1e9)
      };
      int sig = ::sigtimedwait(&watched, nullptr, &pause);
      if (sig == SIGINT) {
        wait.interrupted = true;
        StopDosbox(pid, child_only);
        break;
      }
      if (sig == SIGTERM || sig == SIGHUP) {
        wait.fatal_signal = sig;
        StopDosbox(pid, child_only);
        break;
      }
    }
  }

  // Anything that arrived meanwhile and was not taken stays pending for the
  // old mask; a SIGCHLD of ours is of no use to anyone.
  struct timespec zero {
    0, 0
  };
  while (::sigtimedwait(&child_only, nullptr, &zero) > 0) {
  }
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGCHLD, &old_child, nullptr);
  return wait;
}

// The last lines of DOSBox's log, for a run that ended too early.
std::string LogTail(const std::string& log_text, size_t lines) {
  size_t end = log_text.size();
  while (end > 0 && (log_text[end - 1] == '\n' || log_text[end - 1] == '\r')) --end;
  size_t start = end;
  for (size_t found = 0; start > 0; --start) {
    if (log_text[start - 1] == '\n' && ++found == lines) break;
  }
  return log_text.substr(start, end - start);
}

}  // namespace

DosboxBinary FindDosbox(const char* qx_dosbox, std::string_view path_list) {
  DosboxBinary found;
  std::string wanted = qx_dosbox != nullptr ? qx_dosbox : "";
  if (wanted == "none") {
    found.refusal = "DOS programs are switched off (QX_DOSBOX=none)";
    return found;
  }
  if (wanted.empty()) {
    found.binary = FindOnHostPath("dosbox", path_list);
    if (found.binary.empty())
      found.refusal =
          std::string("DOS programs run in DOSBox, which is not installed (") + kInstallHint + ")";
    return found;
  }
  found.binary = wanted.find('/') != std::string::npos ? (IsRunnable(wanted) ? wanted : "")
                                                       : FindOnHostPath(wanted, path_list);
  if (found.binary.empty())
    found.refusal = "QX_DOSBOX names " + wanted + ", which is not a program that can run";
  return found;
}

bool ParseDosboxTimeout(const char* value, int* seconds, std::string* error) {
  *seconds = kDefaultDosboxTimeout;
  if (value == nullptr || *value == '\0') return true;
  long parsed = 0;
  bool valid = true;
  for (const char* c = value; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9' || parsed > 1000000) {
      valid = false;
      break;
    }
    parsed = parsed * 10 + (*c - '0');
  }
  if (!valid) {
    *error =
        std::string("QX_DOSBOX_TIMEOUT must be a whole number of seconds (0: no limit), not \"") +
        value + "\"";
    return false;
  }
  *seconds = static_cast<int>(parsed);
  return true;
}

bool MakeDosTail(std::string_view parameters, std::string* tail, std::string* error) {
  tail->clear();
  while (!parameters.empty() && (parameters.back() == ' ' || parameters.back() == '\t'))
    parameters.remove_suffix(1);
  if (!parameters.empty()) *tail = " " + std::string(parameters);
  if (tail->size() <= kMaxDosTail) return true;
  *error = "its parameters take " + std::to_string(tail->size()) +
           " characters, and DOS passes at most " + std::to_string(kMaxDosTail);
  return false;
}

std::string DosboxConfig(const DosboxPlan& plan, const std::string& run_dir) {
  std::string text =
      "# Written for one run of a DOS program; removed when it ends.\n"
      "[sdl]\nfullscreen=false\noutput=surface\nautolock=false\n"
      "[dosbox]\nmachine=svga_s3\nmemsize=16\ncaptures=" +
      run_dir +
      "/capture\n"
      "[cpu]\ncore=auto\ncycles=auto\n"
      "[mixer]\nnosound=true\n"
      "[midi]\nmpu401=none\nmididevice=none\n"
      "[dos]\nxms=true\nems=true\numb=true\nkeyboardlayout=none\n"
      "[autoexec]\n@ECHO OFF\n";
  for (const DosboxPlan::Mount& mount : plan.mounts)
    text += std::string("MOUNT ") + mount.letter + " \"" + run_dir + "/" + mount.link + "\"\n";
  // From here on MOUNT, IMGMOUNT, BOOT and changes to the configuration
  // refuse, so a program cannot reach a host folder that is no drive.
  text += "CONFIG -securemode\n";
  text += std::string(1, plan.current_drive) + ":\n";
  if (!plan.current_dir.empty()) {
    std::string dir;
    for (char c : plan.current_dir) dir += c == '%' ? std::string("%%") : std::string(1, c);
    text += "CD " + dir + "\n";
  }
  text += "CLS\n" + std::string(1, plan.spare) + ":\\" + kBatchName + "\n";
  return text;
}

std::string DosboxBatch(const DosboxPlan& plan) {
  std::string spare(1, plan.spare);
  std::string text = "@ECHO OFF\r\n" + spare + ":\\" + kLauncherName;
  if (plan.headless) text += " >" + spare + ":\\OUT.TXT";
  text += "\r\n";
  // DOSBox has no %ERRORLEVEL%: IF ERRORLEVEL n holds for n and above, so
  // the last SET that runs is the exit code.
  for (int n = 0; n <= 255; ++n)
    text += "IF ERRORLEVEL " + std::to_string(n) + " SET RC=" + std::to_string(n) + "\r\n";
  text += "ECHO %RC%>" + spare + ":\\RC.TXT\r\nEXIT\r\n";
  return text;
}

std::string LauncherImage(char spare, bool dump_screen, std::string_view program,
                          std::string_view tail) {
  std::string image(reinterpret_cast<const char*>(kLauncherImage), sizeof kLauncherImage);
  image[kLauncherSpare] = spare;
  image[kLauncherDump] = dump_screen ? 1 : 0;
  std::string_view path = program.substr(0, kLauncherPathSize - 1);
  for (size_t i = 0; i < kLauncherPathSize; ++i)
    image[kLauncherPath + i] = i < path.size() ? path[i] : '\0';
  std::string_view bytes = tail.substr(0, kMaxDosTail);
  image[kLauncherTail] = static_cast<char>(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) image[kLauncherTail + 1 + i] = bytes[i];
  image[kLauncherTail + 1 + bytes.size()] = '\r';
  return image;
}

std::string ScreenDumpText(std::string_view dump) {
  if (dump.size() < 2) return {};
  int mode = static_cast<unsigned char>(dump[0]) & 0x7F;
  int columns = static_cast<unsigned char>(dump[1]);
  if ((mode > 3 && mode != 7) || columns == 0) return {};
  std::string_view cells = dump.substr(2);
  constexpr int kRows = 25;
  std::vector<std::string> rows;
  for (int row = 0; row < kRows; ++row) {
    std::string text;
    for (int column = 0; column < columns; ++column) {
      size_t at = (static_cast<size_t>(row) * columns + column) * 2;
      if (at >= cells.size()) break;
      char c = cells[at];
      text.push_back(c == '\0' ? ' ' : c);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    rows.push_back(std::move(text));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  size_t first = 0;
  while (first < rows.size() && rows[first].empty()) ++first;
  std::string out;
  for (size_t row = first; row < rows.size(); ++row) out += rows[row] + "\n";
  return out;
}

std::string DosTextForTerminal(std::string_view text, bool utf8) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c == '\n' || c == '\t') {
      out.push_back(static_cast<char>(c));
    } else if (utf8) {
      AppendUtf8(Cp437ToUnicode(c), &out);
    } else {
      out.push_back(Cp437StandIn(c));
    }
  }
  return out;
}

ProgramEnd RunDosProgram(const Command& program, std::string_view parameters,
                         const std::function<void(std::string_view)>& write) {
  ProgramEnd end;
  const char* path = std::getenv("PATH");
  DosboxBinary dosbox =
      FindDosbox(std::getenv("QX_DOSBOX"), path != nullptr ? path : "/bin:/usr/bin");
  if (dosbox.binary.empty()) {
    end.error = dosbox.refusal;
    return end;
  }
  int timeout = 0;
  std::string tail;
  if (!ParseDosboxTimeout(std::getenv("QX_DOSBOX_TIMEOUT"), &timeout, &end.error) ||
      !MakeDosTail(parameters, &tail, &end.error))
    return end;
  const char* display = std::getenv("DISPLAY");
  DosboxPlan plan;
  plan.headless = display == nullptr || *display == '\0';
  // With a window the user is there to end the program; a limit only when asked.
  if (!plan.headless && std::getenv("QX_DOSBOX_TIMEOUT") == nullptr) timeout = 0;

  std::string run_dir = MakeRunFolder();
  if (run_dir.empty()) {
    end.error = std::string("no folder for DOSBox's files: ") + std::strerror(errno);
    return end;
  }
  std::error_code failed;
  auto link = [&](const std::string& name, const std::string& target) {
    fs::create_directory_symlink(fs::absolute(target, failed), run_dir + "/" + name, failed);
    return !failed;
  };

  // Every mapped drive but Z:, DOSBox's own.
  std::vector<char> taken;
  bool ok = true;
  for (int drive = 0; drive < 25 && ok; ++drive) {
    std::string folder = DriveFolder(drive);
    if (folder.empty()) continue;
    char letter = static_cast<char>('A' + drive);
    std::string name = std::string("drive_") + letter;
    ok = link(name, folder);
    plan.mounts.push_back({letter, name});
    taken.push_back(letter);
  }
  plan.spare = FreeLetter(taken);
  if (plan.spare != 0) taken.push_back(plan.spare);
  std::string spare_dir = run_dir + "/spare";

  int current = CurrentDrive();
  plan.current_drive = static_cast<char>('A' + current);
  plan.current_dir = CurrentDirectory(current);
  if (!plan.current_dir.empty()) plan.current_dir = "\\" + plan.current_dir;
  if (ok && (current == 25 || plan.current_dir.find('~') != std::string::npos)) {
    // DOSBox may know this folder by other names: a letter of its own.
    ResolvedPath here;
    std::string dos = std::string(1, plan.current_drive) + ":" + plan.current_dir + "\\";
    char letter = FreeLetter(taken);
    if (letter == 0 || ResolveDosPath(dos, &here) != DosError::kNone) {
      ok = false;
    } else {
      ok = link("current", here.host_path);
      plan.mounts.push_back({letter, "current"});
      taken.push_back(letter);
      plan.current_drive = letter;
      plan.current_dir.clear();
    }
  }
  plan.mounts.push_back({plan.spare, "spare"});

  plan.program = program.dos_path;
  bool program_mounted = !program.dos_path.empty() && program.dos_path[0] != 'Z';
  if (ok && (!program_mounted || program.dos_path.find('~') != std::string::npos)) {
    std::string name(SplitAtName(program.dos_path).name);
    fs::create_directories(spare_dir + "/P", failed);
    if (!failed) fs::create_symlink(program.host_path, spare_dir + "/P/" + name, failed);
    ok = !failed;
    plan.program = std::string(1, plan.spare) + ":\\P\\" + name;
  }
  fs::create_directories(spare_dir, failed);
  std::string config = run_dir + "/dosbox.conf";
  if (plan.spare == 0) {
    end.error =
        "every drive letter from A: to Y: is mapped, and DOSBox needs one for its own files";
  } else if (!ok || failed ||
             !WriteWholeFile(spare_dir + "/" + kLauncherName,
                             LauncherImage(plan.spare, plan.headless, plan.program, tail)) ||
             !WriteWholeFile(spare_dir + "/" + kBatchName, DosboxBatch(plan)) ||
             !WriteWholeFile(config, DosboxConfig(plan, run_dir)) || !fs::is_regular_file(config)) {
    // A -conf naming a missing file would make DOSBox read the user's own.
    end.error = "could not prepare DOSBox's files in " + run_dir +
                (failed ? ": " + failed.message() : std::string());
  }
  if (!end.error.empty()) {
    fs::remove_all(run_dir, failed);
    return end;
  }

  Wait wait =
      StartAndWait(dosbox.binary, config, run_dir, plan.headless, timeout, program.dos_path, write);
  bool utf8 = LocaleIsUtf8();
  bool have_rc = false, have_out = false, have_screen = false, have_failure = false,
       have_log = false;
  std::string rc = ReadWholeFile(spare_dir + "/RC.TXT", &have_rc);
  std::string out = ReadWholeFile(spare_dir + "/OUT.TXT", &have_out);
  std::string screen = ReadWholeFile(spare_dir + "/SCREEN.DAT", &have_screen);
  std::string failure = ReadWholeFile(spare_dir + "/NOEXEC.DAT", &have_failure);
  std::string log = ReadWholeFile(run_dir + "/dosbox.log", &have_log);
  fs::remove_all(run_dir, failed);

  if (!wait.error.empty()) {
    end.error = wait.error;
    return end;
  }
  if (have_failure) {
    int code = failure.empty() ? 0 : static_cast<unsigned char>(failure[0]);
    end.error = "DOSBox could not start it (DOS error " + std::to_string(code) + ")";
    return end;
  }
  end.started = true;
  std::string shown = DosTextForTerminal(out, utf8);
  std::string screen_text = DosTextForTerminal(ScreenDumpText(screen), utf8);
  if (!shown.empty() && shown.back() != '\n' && !screen_text.empty()) shown += "\n";
  shown += screen_text;
  if (!shown.empty() && shown.back() != '\n') shown += "\n";
  if (!shown.empty()) write(shown);

  if (wait.fatal_signal != 0) {
    ::signal(wait.fatal_signal, SIG_DFL);
    ::raise(wait.fatal_signal);
    end.terminated = true;
    end.status = 128 + wait.fatal_signal;
    return end;
  }
  if (wait.interrupted) {
    end.interrupted = true;
    end.status = 128 + SIGINT;
    return end;
  }
  end.status = 1;
  if (wait.timed_out) {
    write(program.dos_path + " was stopped after " + std::to_string(timeout) +
          " s: without a display DOSBox has no keyboard, so a program that waits for a key"
          " never ends (QX_DOSBOX_TIMEOUT sets the limit)\n");
    return end;
  }
  if (!have_rc) {
    std::string said = DosTextForTerminal(LogTail(log, 3), utf8);
    write("DOSBox ended before " + program.dos_path +
          " did (its window was closed, or DOSBox could not start)" +
          (said.empty() ? std::string() : "; DOSBox said:\n" + said) + "\n");
    return end;
  }
  end.status = std::atoi(rc.c_str());
  return end;
}
