// The process: its command line, environment, the ways it ends, and the
// storage budget for texts.
#ifndef QX_HOST_PROCESS_H
#define QX_HOST_PROCESS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// Keeps the program name and arguments for CommandTail and messages.
void SetCommandLine(int argc, char** argv);
/// The program's name for messages ("qx_pgm"): the base name of argv[0]
/// unless SetProgramName fixed it (the menu runs as QX_PGM.EXE through a link,
/// and still names itself qx_pgm).
/// Public for its tests, which call it on its own.
const std::string& ProgramName();
void SetProgramName(std::string_view name);

/// The options both programs take besides their arguments.
enum class StandardOption { kNone, kHelp, kVersion, kUnknown };
/// What `arg` is: "-h", "-?", "/?" and "--help" ask for the help, "-V" and
/// "--version" for the version; any other argument that starts with "-" is
/// an unknown option (an error, not a directory); the rest are none.
StandardOption StandardOptionOf(std::string_view arg);

/// The environment variable in which qx gives the menu it runs its own name,
/// so that the menu's messages name the program the user started.
inline constexpr char kProgramNameVariable[] = "QX_PROGRAM_NAME";

/// The arguments joined by blanks, as DOS passes a command tail, then leading
/// blanks dropped and letters a to z upper-cased; trailing blanks kept.
std::string CommandTail();
/// CommandTail with its letters as typed: the same characters at the same
/// positions, for messages that name what the user gave.
std::string CommandTailAsTyped();

/// The text after "=" of the first environment entry whose name equals
/// `name` exactly (case-sensitive); empty when there is none.
std::string GetEnvironment(std::string_view name);

/// Registers what must run before the process ends on any road: restoring
/// the terminal. Called with nullptr to remove it. Runs at most once per end.
void SetExitHook(void (*hook)());
/// Runs the exit hook now (safe to call more than once).
void RunExitHook();

/// Prints "program: message" on standard error (ProgramName first).
void ReportError(std::string_view message);

/// Keeps a line for the user that EndProcess prints (as ReportError does)
/// once the terminal is restored, after the screen the menu leaves behind:
/// printed while the menu shows, it would be drawn over or cleared away.
void AddEndNotice(std::string line);
/// The notices kept so far, and forgetting them. For tests, which look at
/// what a case kept and start each case afresh.
const std::vector<std::string>& EndNotices();
void ClearEndNotices();

/// Ends the process, the one way out of both programs: closes every channel
/// (writing what is pending), runs the exit hook (the terminal restored),
/// flushes standard output, prints the notices (AddEndNotice), reports
/// `message` (ReportError) when it is not empty, and exits with `status`.
[[noreturn]] void EndProcess(int status = 0, std::string_view message = {});

/// Ends the process by the signal `sig` after the same steps: the signal is
/// raised again with its default action, so whatever started the program (the
/// command interpreter, a shell) sees it end by that signal, as it would have
/// without a handler, and can stop a batch file instead of reading on.
[[noreturn]] void EndProcessBySignal(int sig);

/// Free text storage: bytes still free for texts. The budget is fixed for the
/// process (default 2 MiB); holders of texts report what they hold with
/// SetTextStorageInUse.
int32_t FreeTextStorage();
void SetTextStorageInUse(int32_t bytes);
/// Tests set a small budget to reach the limit.
void SetTextStorageBudget(int32_t bytes);

#endif  // QX_HOST_PROCESS_H
