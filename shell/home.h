// The menu's home directory as qx prepares it: the folder that holds QX.BAT
// and QX_PGM.EXE, named by QXPATH (a DOS path with its trailing "\").
//
// With QXPATH unset, qx uses a folder the user can write,
// $XDG_DATA_HOME/qx/ or else ~/.local/share/qx/, as drive Q: of its own, and
// sets QXPATH to "Q:\" for everything it runs. A home without QX.BAT gets one
// in its quiet form, and QX_PGM.EXE as a link to the installed qx_pgm, so a
// new user's first `qx` shows a working menu.
#ifndef QX_SHELL_HOME_H
#define QX_SHELL_HOME_H

#include <cstddef>
#include <string>
#include <string_view>

/// The drive letter qx gives the home folder when QXPATH is unset.
inline constexpr char kHomeDrive = 'Q';

/// The host folder used when QXPATH is unset: $XDG_DATA_HOME/qx when
/// XDG_DATA_HOME is an absolute path, else $HOME/.local/share/qx (the
/// password database's home when HOME is unset). "" when there is no home.
/// Public for its tests, which call it on its own.
std::string DefaultHomeFolder();

/// The letter for the home folder `folder`: kHomeDrive, or when its
/// QX_DRIVE_ variable names another folder, the first letter after it up to
/// Z whose variable is unset or names this folder. 0 when none is left.
char HomeDriveLetter(const std::string& folder);

/// What the home is chosen for: running a batch file (qx --batch) or the
/// menu in QX.BAT.
enum class HomeUse { kBatch, kMenu };

/// HomeDir for this run. QXPATH when it is set (it must end with "\", and
/// hold at most kQxBatMaxHomeDir characters). Otherwise DefaultHomeFolder(),
/// made when missing, becomes a drive of its own, HomeDriveLetter(): its
/// QX_DRIVE_ variable is set (and QX_DRIVE_C to "/" when no drive was set, so
/// C: stays the host root), the drives are set up again, and HomeDir and
/// QXPATH are "Q:\" in this process's environment for what it runs. A DOS
/// path on C: would hold 8.3 aliases, which change when folders are added
/// beside the ones they stand for; a drive letter does not. False with a
/// message naming the problem when QXPATH is malformed or too long, the
/// folder cannot be made, or no letter is left.
///
/// For kMenu with QXPATH unset the run holds the folder (a lock that goes
/// with the process) while it lasts. When another qx holds it, as in a
/// second terminal, the drive is instead a session folder of this run's own,
/// DefaultHomeFolder()/sessions/PID, holding a copy of the home's QX.BAT and
/// links to its QX_PGM: each terminal's menu then rewrites a QX.BAT of its
/// own, and nothing one does ends or changes the other's. The session folder
/// is removed when qx ends; those of runs that were killed, at the next one.
/// A QXPATH set by the user is one home for every run, as set.
bool ChooseHomeDir(std::string* home_dir, std::string* error, HomeUse use = HomeUse::kBatch);

/// True when ChooseHomeDir gave this run a session folder of its own.
bool HomeIsSession();

/// The host path of qx_pgm next to the running executable (/proc/self/exe);
/// "" when there is none.
std::string MenuProgramNextToSelf();

/// Makes sure the folder `home_dir` (a DOS path ending in "\") holds QX.BAT
/// and QX_PGM: QX.BAT as PrepareQxBat (host/qx_bat.h) leaves it, in its quiet
/// form for this home when it is missing or is one the menu wrote, and
/// QX_PGM.EXE a link to `menu_program` when no QX_PGM.COM, .EXE or .BAT is
/// there. A QX_PGM.EXE link that leads nowhere (and no QX_PGM.BAT would run
/// instead), or to a file named qx_pgm other than `menu_program`, is pointed
/// at `menu_program`; a regular file, a link to a program of another name
/// and anything beside a QX_PGM.COM stay as they are. `made` gets one line
/// saying what was set up or put right, "" when nothing was.
/// False with a message when the folder does not exist, `menu_program` is
/// not there, or a file cannot be written (nothing is left half written).
bool SetUpHome(const std::string& home_dir, const std::string& menu_program, std::string* made,
               std::string* error);

#endif  // QX_SHELL_HOME_H
