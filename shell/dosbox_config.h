// The files that make one DOSBox run: its configuration, the batch file that
// runs the launcher and records the exit code, and the launcher's image.
#ifndef QX_SHELL_DOSBOX_CONFIG_H
#define QX_SHELL_DOSBOX_CONFIG_H

#include <functional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

/// The longest DOS command tail (its buffer holds a length, 126 bytes, CR).
inline constexpr size_t kMaxDosTail = 126;
/// The names of the run's own files on the spare drive.
/// The guest's RAM in MB (the configuration's memsize): the live screen
/// finds that RAM in DOSBox's memory by its size.
inline constexpr unsigned long kDosboxMemsizeMb = 16;
inline constexpr const char* kDosboxLauncherName = "QXRUN.COM";
inline constexpr const char* kDosboxBatchName = "QXRUN.BAT";
/// The file qx's library for DOSBox's names leaves on the spare drive as it
/// is loaded.
inline constexpr const char* kDosboxViewMark = "VIEW.OK";

/// The DOS command tail for what follows the program's name and its blank:
/// a blank, then the parameters byte for byte up to their trailing blanks
/// (batch lines, QX.BAT's above all, are padded with blanks). False when it
/// would be longer than kMaxDosTail.
bool MakeDosTail(std::string_view parameters, std::string* tail, std::string* error);

/// What one run needs to know, gathered from the drives at launch time.
struct DosboxPlan {
  struct Mount {
    char letter;       // 'C'
    std::string link;  // the name of its link in the run's folder ("C")
  };
  std::vector<Mount> mounts;  // the spare drive last
  char spare = 'Y';           // the run's own files
  char current_drive = 'C';
  std::string current_dir;  // "\WORK", "" for the root
  std::string program;      // the path the launcher starts: "C:\TOOLS\GAME.EXE"
  bool headless = true;  // no display: DOSBox draws nowhere
  bool input_file = false;   // standard input from IN.TXT on the spare drive
  bool output_file = false;  // standard output into OUT.TXT there
};

/// The whole configuration file for `plan`, with the run's folder at
/// `run_dir` (a path without '"' or '%'). Its autoexec mounts the drives,
/// then turns DOSBox's secure mode on (no further MOUNT, IMGMOUNT or BOOT:
/// a program reaches no host folder but the drives'), makes the current
/// directory current and hands over to the batch file of
/// DosboxBatch on the spare drive (DOSBox cuts an autoexec of more than
/// about 4 KB short).
std::string DosboxConfig(const DosboxPlan& plan, const std::string& run_dir);

/// The batch file that runs the launcher (only when kDosboxViewMark is on
/// the spare drive; standard input from IN.TXT,
/// standard output to OUT.TXT, as the plan says; DOSBox's shell redirects),
/// writes the exit code to RC.TXT and ends DOSBox.
std::string DosboxBatch(const DosboxPlan& plan);

/// The launcher's image with the spare letter, the screen flag, the program,
/// the tail (from MakeDosTail) and the environment block (from
/// DosEnvironmentBlock; "" for a copy of DOSBox's shell's) and the run's
/// nonce (kLauncherNonceSize bytes, see shell/dosbox_memory.h) filled in.
std::string LauncherImage(char spare, bool dump_screen, std::string_view program,
                          std::string_view tail, std::string_view environment = {},
                          std::string_view nonce = {});

/// The most bytes of variables a DOS program's environment holds here: DOS's
/// largest environment is 32 KB, and DOS appends the program's path to it.
inline constexpr size_t kMaxDosEnvironment = 32768 - 256;

/// A DOS environment block ("NAME=value" entries, each NUL-ended, then a
/// NUL) of `variables`, in their order, after COMSPEC (DOSBox's shell, unless
/// one is set). PATH in the host's form ("/usr/bin:/bin") becomes the DOS
/// paths `dos_path_of` gives its folders, joined by ";" (a folder on no
/// drive is left out); a PATH with a ";" or "\" is already DOS's. Left out:
/// a name with a lower-case letter, a blank, "=" or a byte outside ASCII
/// (SET upper-cases every name, so none of the batch's own), a value with a
/// control code, and whatever no longer fits in kMaxDosEnvironment.
std::string DosEnvironmentBlock(
    const std::vector<std::pair<std::string, std::string>>& variables,
    const std::function<std::string(std::string_view host_folder)>& dos_path_of);

#endif  // QX_SHELL_DOSBOX_CONFIG_H
