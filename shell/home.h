// The menu's home directory as qx prepares it: the folder that holds QX.BAT
// and QX_PGM.EXE, named by QXPATH (a DOS path with its trailing "\").
//
// With QXPATH unset, qx uses a folder the user can write,
// $XDG_DATA_HOME/qx/ or else ~/.local/share/qx/, and sets QXPATH to its DOS
// path for everything it runs. A home without QX.BAT gets one in its quiet
// form, and QX_PGM.EXE as a link to the installed qx_pgm, so a new user's
// first `qx` shows a working menu.
#ifndef QX_SHELL_HOME_H
#define QX_SHELL_HOME_H

#include <cstddef>
#include <string>
#include <string_view>

/// Line 2 of QX.BAT is HomeDir + "QX_PGM %1 %2 %3" and holds 78 characters,
/// so HomeDir holds at most 63.
inline constexpr size_t kMaxHomeDir = 63;

/// The host folder used when QXPATH is unset: $XDG_DATA_HOME/qx when
/// XDG_DATA_HOME is an absolute path, else $HOME/.local/share/qx (the
/// password database's home when HOME is unset). "" when there is no home.
std::string DefaultHomeFolder();

/// HomeDir for this run. QXPATH when it is set (it must end with "\");
/// otherwise the DOS path of DefaultHomeFolder(), made when missing, with a
/// trailing "\", and QXPATH is set to it in this process's environment for
/// what it runs. False with a message naming the problem when QXPATH is
/// malformed, the folder cannot be made, no drive holds it, or HomeDir would
/// be longer than kMaxHomeDir.
bool ChooseHomeDir(std::string* home_dir, std::string* error);

/// QX.BAT in its quiet form: 25 records of 78 characters and CR LF; record 1
/// "@ECHO OFF", record 2 `home_dir` + "QX_PGM %1 %2 %3", the rest blank.
std::string QuietBatchFile(std::string_view home_dir);

/// The host path of qx_pgm next to the running executable (/proc/self/exe);
/// "" when there is none.
std::string MenuProgramNextToSelf();

/// Makes sure the folder `home_dir` (a DOS path ending in "\") holds QX.BAT
/// and QX_PGM: writes QX.BAT in its quiet form when it is missing, and makes
/// QX_PGM.EXE a link to `menu_program` when no QX_PGM.COM, .EXE or .BAT is
/// there. `made` gets one line saying what was set up, "" when nothing was.
/// False with a message when the folder does not exist, `menu_program` is
/// not there, or a file cannot be written (nothing is left half written).
bool SetUpHome(const std::string& home_dir, const std::string& menu_program, std::string* made,
               std::string* error);

#endif  // QX_SHELL_HOME_H
