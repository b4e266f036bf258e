// QX.BAT, the batch file the menu runs in: its layout, written down once, and
// the one way it is written.
//
// The command interpreter reads QX.BAT one line at a time and, while the menu
// runs, waits just after line 2 (byte 160). So the file is 25 records of
// exactly 80 bytes (78 characters of text, then CR LF): whatever the menu
// writes, the interpreter's next line is record 3. Record 1 turns echo off
// and record 2 starts the menu from its home directory, in both forms:
//
//   quiet form:  records 3 to 25 blank, so the batch ends after the menu;
//   launch form: record 3 calls the chosen program, record 4 pauses,
//                records 5 to 24 are blank, record 25 starts QX.BAT again.
//
// The "%1 %2 %3" of records 2 and 25 are left for the interpreter, which puts
// the running QX.BAT's arguments in their place, so the menu always starts
// again with the arguments it was first given.
#ifndef QX_HOST_QX_BAT_H
#define QX_HOST_QX_BAT_H

#include <cstddef>
#include <string>
#include <string_view>

#include "host/dos_error.h"

inline constexpr int kQxBatRecords = 25;
/// The text of a record; the line end follows.
inline constexpr size_t kQxBatRecordText = 78;
inline constexpr size_t kQxBatRecordSize = 80;
/// The bytes the menu owns; any after them are kept as they are.
inline constexpr size_t kQxBatSize = kQxBatRecords * kQxBatRecordSize;
/// Record 2 is HomeDir followed by this.
inline constexpr std::string_view kQxBatMenuCommand = "QX_PGM %1 %2 %3";
/// Record 25 of the launch form is HomeDir followed by this.
inline constexpr std::string_view kQxBatRestartCommand = "QX %1 %2 %3";
/// The longest HomeDir whose record 2 is not cut.
inline constexpr size_t kQxBatMaxHomeDir = kQxBatRecordText - kQxBatMenuCommand.size();

/// One record: `text` cut to its first 78 characters or padded with blanks
/// to 78, then CR LF.
std::string QxBatRecord(std::string_view text);

/// Typed parameters as record 3 holds them: each "%" doubled, which the
/// interpreter turns back into one (a lone "%" would start a batch argument:
/// "%1" is the menu's own first argument).
std::string QxBatParameters(std::string_view typed);

/// The quiet form for `home_dir` (a DOS path with its trailing "\", used as
/// it stands): kQxBatSize bytes.
std::string QxBatQuietForm(std::string_view home_dir);

/// The launch form for `home_dir` with `call_line` in record 3 (cut to 78
/// characters): kQxBatSize bytes.
std::string QxBatLaunchForm(std::string_view home_dir, std::string_view call_line);

/// True when `bytes` begin as the menu writes QX.BAT: record 1 "@ECHO OFF"
/// and a record 2 that starts a QX_PGM, whichever home it names.
bool IsMenuQxBat(std::string_view bytes);

/// Writes `form` (kQxBatSize bytes) as the first 25 records of QX.BAT in
/// `home_dir`, creating the file when it is missing, by ReplaceFile
/// (host/replace_file.h): written beside and renamed over it, so after any
/// failure or kill QX.BAT is byte for byte what it was (and a file that was
/// missing stays missing); the interpreter opens the file by name for every
/// line, so it reads on in the new one. Bytes from kQxBatSize on of a longer
/// file, its host name, mode and links are kept: a QX.BAT with other hard
/// links, or in a home folder that takes no new file, is written in place.
/// Errors: kPathNotFound (no such home), kPermissionDenied (QX.BAT, or the
/// folder for a new one, read-only: owner-write bit clear), kDiskFull, ...;
/// `refused`, when given, names what refused: "HOME\QX.BAT", the home
/// folder, or the host path of the file a link leads to.
[[nodiscard]] DosError WriteQxBat(std::string_view home_dir, std::string_view form,
                                  std::string* refused = nullptr);

/// What PrepareQxBat did.
enum class QxBatPrepared { kKept, kCreated, kRewritten };

/// Readies QX.BAT in `home_dir` for a start of the menu: writes the quiet
/// form when the file is missing, or when it is one the menu wrote
/// (IsMenuQxBat) but not this home's quiet form: a launch form left by an
/// earlier run, or records that name another home. A QX.BAT of the user's
/// own stays as it is. Errors as WriteQxBat's.
[[nodiscard]] DosError PrepareQxBat(std::string_view home_dir, QxBatPrepared* what);

#endif  // QX_HOST_QX_BAT_H
