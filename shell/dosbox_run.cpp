// DOSBox runs: the run's folder, its plan from the drives, and what the run
// left.
//
// The drives are mounted through links in the run's folder, so a host folder
// whose path holds a '"', a '%' or blanks is mounted all the same, and the
// configuration holds no path but the run's own. DOSBox sees every name
// under them as qx names it (shell/dosbox_view.cpp), so the program is
// started by its own DOS path and the current directory is made current by
// its DOS path, aliases and all. Drive Z: is DOSBox's own: a current
// directory there gets a letter of its own, and a program there is started
// through a link on the spare drive.
#include "shell/dosbox_run.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "host/dos_paths.h"
#include "shell/dosbox_live.h"
#include "shell/dosbox_config.h"
#include "shell/dosbox_launcher.h"
#include "shell/dosbox_memory.h"
#include "shell/dosbox_process.h"
#include "shell/dosbox_screen.h"
#include "shell/dosbox_settings.h"
#include "shell/file_match.h"

namespace fs = std::filesystem;

namespace {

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

// DOSBox describes each drive as "local directory " and the mounted folder
// with a "/" and a NUL after it, in 256 bytes, and stops with a buffer
// overflow when that does not fit. The longest folder mounted is the run's
// folder with "/drive_X" or "/current" after it.
constexpr size_t kDosboxMountMost = 256 - (sizeof("local directory ") - 1) - 2;
constexpr size_t kLongestMountLink = sizeof("/current") - 1;

// The run's private folder, in $TMPDIR when its path can go into the
// configuration as it stands and DOSBox can mount the folders in it, else
// in /tmp. Its name holds this process's id, so that the folders of runs
// whose qx was killed (SIGKILL leaves no time to clean up) are found and
// removed by the next run. "" when none can be made.
std::string MakeRunFolder() {
  const std::string own_name = "/qx-dosbox." + std::to_string(::getpid()) + ".XXXXXX";
  std::string base = "/tmp";
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && tmpdir[0] == '/' && std::strpbrk(tmpdir, "\"%\r\n") == nullptr)
    base = tmpdir;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base.size() + own_name.size() + kLongestMountLink > kDosboxMountMost) base = "/tmp";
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
  std::string templ = base + own_name;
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

// 8 bytes of this run's own, by which its launcher is found in DOSBox's
// memory.
std::string MakeNonce() {
  std::string nonce(kLauncherNonceSize, '\0');
  std::ifstream random("/dev/urandom", std::ios::binary);
  if (!random.read(nonce.data(), static_cast<std::streamsize>(nonce.size()))) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long mixed = static_cast<unsigned long long>(now.tv_nsec) * 2654435761ULL ^
                               static_cast<unsigned long long>(::getpid()) << 32 ^
                               static_cast<unsigned long long>(now.tv_sec);
    std::memcpy(nonce.data(), &mixed, nonce.size());
  }
  return nonce;
}

// A run being prepared: its folder, the plan and whether every link so far
// could be made.
struct RunFolder {
  std::string dir;
  DosboxPlan plan;
  std::string launcher;  // the launcher's image
  std::vector<char> taken;  // the drive letters in use
  bool ok = true;
  std::error_code failed;

  std::string spare_dir() const { return dir + "/spare"; }
  bool Link(const std::string& name, const std::string& target) {
    fs::create_directory_symlink(fs::absolute(target, failed), dir + "/" + name, failed);
    ok = ok && !failed;
    return ok;
  }
  void Mount(char letter, const std::string& link) {
    plan.mounts.push_back({letter, link});
    taken.push_back(letter);
  }
};

// Every mapped drive but Z:, DOSBox's own, and the spare letter.
void PlanDrives(RunFolder* run) {
  for (int drive = 0; drive < 25 && run->ok; ++drive) {
    std::string folder = DriveFolder(drive);
    if (folder.empty()) continue;
    char letter = static_cast<char>('A' + drive);
    std::string name = std::string("drive_") + letter;
    run->Link(name, folder);
    run->Mount(letter, name);
  }
  run->plan.spare = FreeLetter(run->taken);
  if (run->plan.spare != 0) run->taken.push_back(run->plan.spare);
}

// The current drive and directory; on Z:, which is DOSBox's own, a letter
// of its own.
void PlanCurrentDirectory(RunFolder* run) {
  DosboxPlan& plan = run->plan;
  int current = CurrentDrive();
  plan.current_drive = static_cast<char>('A' + current);
  plan.current_dir = CurrentDirectory(current);
  if (!plan.current_dir.empty()) plan.current_dir = "\\" + plan.current_dir;
  if (!run->ok || current != 25) return;
  ResolvedPath here;
  std::string dos = std::string(1, plan.current_drive) + ":" + plan.current_dir + "\\";
  char letter = FreeLetter(run->taken);
  if (letter == 0 || ResolveDosPath(dos, &here) != DosError::kNone) {
    run->ok = false;
    return;
  }
  if (!run->Link("current", here.host_path)) return;
  run->Mount(letter, "current");
  plan.current_drive = letter;
  plan.current_dir.clear();
}

// The path the launcher starts: the program's own, or on Z: a link with its
// DOS name on the spare drive.
void PlanProgram(const Command& program, RunFolder* run) {
  DosboxPlan& plan = run->plan;
  plan.program = program.dos_path;
  bool mounted = !program.dos_path.empty() && program.dos_path[0] != 'Z';
  if (!run->ok || mounted) return;
  std::string name(SplitAtName(program.dos_path).name);
  fs::create_directories(run->spare_dir() + "/P", run->failed);
  if (!run->failed) fs::create_symlink(program.host_path, run->spare_dir() + "/P/" + name, run->failed);
  run->ok = !run->failed;
  plan.program = std::string(1, plan.spare) + ":\\P\\" + name;
}

// The DOS path of a host folder, "" when it is on no drive.
std::string DosFolderOf(std::string_view host_folder) {
  std::string dos;
  return HostToDosPath(host_folder, &dos) == DosError::kNone ? dos : std::string();
}

// The bytes from `fd` to its end; false when it cannot be read.
bool ReadToEnd(int fd, std::string* bytes) {
  char buffer[16384];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    bytes->append(buffer, static_cast<size_t>(got));
  }
}

bool WriteAllTo(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

// Writes the launcher, the batch file, the program's input and the
// configuration; the error that stops the run, "" when all is ready.
std::string WriteRunFiles(RunFolder* run, const DosLaunch& launch, const std::string& tail,
                          const std::string& config) {
  const DosboxPlan& plan = run->plan;
  if (plan.spare == 0)
    return "every drive letter from A: to Y: is mapped, and DOSBox needs one for its own files";
  std::string spare = run->spare_dir();
  fs::create_directories(spare, run->failed);
  // A -conf naming a missing file would make DOSBox read the user's own.
  std::string input;
  if (launch.input >= 0 && !ReadToEnd(launch.input, &input))
    return std::string("could not read the program's input: ") + std::strerror(errno);
  std::string environment = DosEnvironmentBlock(launch.variables, DosFolderOf);
  run->launcher = LauncherImage(plan.spare, true, plan.program, tail, environment, MakeNonce());
  if (!run->ok || run->failed || !WriteWholeFile(spare + "/" + kDosboxLauncherName, run->launcher) ||
      (plan.input_file && !WriteWholeFile(spare + "/IN.TXT", input)) ||
      !WriteWholeFile(spare + "/" + kDosboxBatchName, DosboxBatch(plan)) ||
      !WriteWholeFile(config, DosboxConfig(plan, run->dir)) || !fs::is_regular_file(config))
    return "could not prepare DOSBox's files in " + run->dir +
           (run->failed ? ": " + run->failed.message() : std::string());
  return {};
}

// What the run left in its folder, read before the folder goes.
struct RunLeft {
  bool have_rc = false, have_out = false, have_screen = false, have_failure = false,
       have_log = false, have_view = false;
  std::string rc, out, screen, failure, log;
};

RunLeft ReadRunLeft(const RunFolder& run) {
  RunLeft left;
  std::string spare = run.spare_dir();
  left.rc = ReadWholeFile(spare + "/RC.TXT", &left.have_rc);
  left.out = ReadWholeFile(spare + "/OUT.TXT", &left.have_out);
  left.screen = ReadWholeFile(spare + "/SCREEN.DAT", &left.have_screen);
  left.failure = ReadWholeFile(spare + "/NOEXEC.DAT", &left.have_failure);
  left.log = ReadWholeFile(run.dir + "/dosbox.log", &left.have_log);
  ReadWholeFile(spare + "/" + kDosboxViewMark, &left.have_view);
  return left;
}

// The program's end from how DOSBox ended and what the run left; writes what
// the user should see.
ProgramEnd EndOfRun(const DosLaunch& launch, const DosboxSettings& settings,
                    const DosboxWait& wait, const RunLeft& left,
                    const std::function<void(std::string_view)>& write) {
  const Command& program = launch.program;
  ProgramEnd end;
  if (!wait.error.empty()) {
    end.error = wait.error;
    return end;
  }
  if (wait.exited && !left.have_view) {
    end.error = "DOSBox did not load qx's library for its names (" + settings.view +
                "; a DOSBox linked statically ignores it), so the program could have written to"
                " other files than those named: not run";
    return end;
  }
  if (left.have_failure) {
    int code = left.failure.empty() ? 0 : static_cast<unsigned char>(left.failure[0]);
    end.error = "DOSBox could not start it (DOS error " + std::to_string(code) + ")";
    return end;
  }
  end.started = true;
  if (launch.output >= 0 && !WriteAllTo(launch.output, left.out))
    write("The output of " + program.dos_path + " could not be written: " +
          std::strerror(errno) + "\n");
  // What the program wrote to the console is on its last screen, in order.
  std::string screen = ScreenForTerminal(left.screen, settings.utf8, settings.colour);
  if (!screen.empty()) write(screen);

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
  if (wait.timed_out_live) {
    write(program.dos_path + " was stopped after " + std::to_string(settings.live_timeout) +
          " s, the limit QX_DOSBOX_TIMEOUT sets\n");
    return end;
  }
  if (wait.timed_out) {
    write(program.dos_path + " was stopped after " + std::to_string(settings.timeout) +
          " s: without a display DOSBox has no keyboard, so a program that waits for a key"
          " never ends (QX_DOSBOX_TIMEOUT sets the limit)\n");
    return end;
  }
  if (!left.have_rc) {
    std::string said = DosTextForTerminal(LogTail(left.log, 3), settings.utf8);
    write("DOSBox ended before " + program.dos_path +
          " did (its window was closed, or DOSBox could not start)" +
          (said.empty() ? std::string() : "; DOSBox said:\n" + said) + "\n");
    return end;
  }
  end.status = std::atoi(left.rc.c_str());
  return end;
}

}  // namespace

ProgramEnd RunDosProgram(const DosLaunch& launch,
                         const std::function<void(std::string_view)>& write) {
  const Command& program = launch.program;
  ProgramEnd end;
  DosboxSettings settings = ReadDosboxSettings();
  std::string tail;
  if (!settings.error.empty()) {
    end.error = settings.error;
    return end;
  }
  if (!MakeDosTail(launch.parameters, &tail, &end.error)) return end;

  RunFolder run;
  run.dir = MakeRunFolder();
  if (run.dir.empty()) {
    end.error = std::string("no folder for DOSBox's files: ") + std::strerror(errno);
    return end;
  }
  run.plan.headless = settings.headless;
  run.plan.input_file = launch.input >= 0;
  run.plan.output_file = launch.output >= 0;
  PlanDrives(&run);
  PlanCurrentDirectory(&run);
  run.plan.mounts.push_back({run.plan.spare, "spare"});
  PlanProgram(program, &run);
  std::string config = run.dir + "/dosbox.conf";
  end.error = WriteRunFiles(&run, launch, tail, config);
  if (!end.error.empty()) {
    fs::remove_all(run.dir, run.failed);
    return end;
  }

  // A program stopped at the time limit saved no screen: the one its
  // launcher's timer last copied is read from DOSBox's memory first.
  std::string live;
  std::string marker = run.launcher.substr(kLauncherSpare, kLauncherNonce + kLauncherNonceSize -
                                                               kLauncherSpare);
  std::unique_ptr<DosboxLive> live_screen;
  if (settings.live)
    live_screen = std::make_unique<DosboxLive>(marker, program.dos_path, settings.live_timeout);
  DosboxWait wait = RunDosbox(
      {settings.binary, config, run.dir, settings.view, settings.headless, settings.timeout,
       program.dos_path, live_screen.get()},
      write, [&](int pid) { live = ReadLiveScreen(pid, marker); });
  bool graphics = false;
  if (live_screen) {
    live_screen->Stop();
    graphics = live_screen->saw_graphics();
  }
  RunLeft left = ReadRunLeft(run);
  if (!left.have_screen && !live.empty()) left.screen = live;
  fs::remove_all(run.dir, run.failed);
  if (graphics)
    write("(" + program.dos_path +
          " used a graphics mode, which a terminal cannot show; with a display it runs in a"
          " window)\n");
  return EndOfRun(launch, settings, wait, left, write);
}
