// The interpreter's own texts, in one place: the fixed DOS messages and the
// ones this platform adds for what cannot run here.
#ifndef QX_SHELL_MESSAGES_H
#define QX_SHELL_MESSAGES_H

#include <cstddef>
#include <string>
#include <string_view>

#include "host/dos_error.h"

inline constexpr std::string_view kBadCommand = "Bad command or file name";
inline constexpr std::string_view kPressAnyKey = "Press any key to continue . . .";
inline constexpr std::string_view kTerminateBatch = "Terminate batch job (Y/N)? ";
inline constexpr std::string_view kBatchMissing = "Batch file missing";
inline constexpr std::string_view kEchoIsOn = "ECHO is on";
inline constexpr std::string_view kEchoIsOff = "ECHO is off";
inline constexpr std::string_view kSyntaxError = "Syntax error";
inline constexpr std::string_view kLabelNotFound = "Label not found";
inline constexpr std::string_view kRequiredParameterMissing = "Required parameter missing";
inline constexpr std::string_view kInvalidParameter = "Invalid parameter";
inline constexpr std::string_view kTooManyParameters = "Too many parameters";
inline constexpr std::string_view kFileNotFoundText = "File not found";
inline constexpr std::string_view kPathNotFoundText = "Path not found";
inline constexpr std::string_view kAccessDenied = "Access denied";
inline constexpr std::string_view kInvalidDirectory = "Invalid directory";
inline constexpr std::string_view kInvalidDrive = "Invalid drive";
inline constexpr std::string_view kDuplicateFileName = "Duplicate file name or file not found";
inline constexpr std::string_view kCannotMakeDirectory = "Unable to create directory";
inline constexpr std::string_view kCannotRemoveDirectory =
    "Invalid path, not directory,\nor directory not empty";
inline constexpr std::string_view kCopiedOntoItself = "File cannot be copied onto itself";
inline constexpr std::string_view kFileCreationError = "File creation error";
inline constexpr std::string_view kInsufficientDiskSpace = "Insufficient disk space";
inline constexpr std::string_view kOutOfEnvironmentSpace = "Out of environment space";
inline constexpr std::string_view kForCannotBeNested = "FOR cannot be nested";
inline constexpr std::string_view kMustSpecifyOnOrOff = "Must specify ON or OFF";
inline constexpr std::string_view kNoPath = "No Path";
inline constexpr std::string_view kInvalidDevice = "Invalid device";
inline constexpr std::string_view kCannotSetDate =
    "The date is the host's clock, which qx does not set: it stays as it is";
inline constexpr std::string_view kCannotSetTime =
    "The time is the host's clock, which qx does not set: it stays as it is";
inline constexpr std::string_view kCttyNulRefused =
    "CTTY NUL is not supported: the console stays the terminal (send a command's output "
    "to NUL with > NUL)";
inline constexpr std::string_view kAttribOnlyReadOnly =
    "ATTRIB: only R is kept here (a hidden file is a host name that starts with \".\", "
    "and A and S are not kept): H, S and A stay as they are";
inline constexpr std::string_view kChoiceBadKeys =
    "CHOICE: invalid choice switch syntax. Expected form: /C[:]choices";
inline constexpr std::string_view kChoiceBadTimeout =
    "CHOICE: Incorrect timeout syntax.  Expected form Tc,nn or T:c,nn";
inline constexpr std::string_view kChoiceBadSwitch = "CHOICE: invalid switch - ";
inline constexpr std::string_view kChoiceTimeoutKeyNotAChoice =
    "CHOICE: Timeout default not in specified (or default) choices.";
inline constexpr std::string_view kFindBadSwitch = "FIND: Invalid switch";
inline constexpr std::string_view kFindBadParameters = "FIND: Parameter format not correct";
inline constexpr std::string_view kSortBadSwitch = "Invalid switch";
inline constexpr std::string_view kInvalidDate = "Invalid date";
inline constexpr std::string_view kInvalidNumberOfParameters = "Invalid number of parameters";
inline constexpr std::string_view kCyclicCopy = "Cannot perform a cyclic copy";
inline constexpr std::string_view kMoveManyOntoOne = "Cannot move multiple files to a single file";

/// DELTREE's question before it removes `name`, a folder or a file.
inline std::string DeltreeQuestion(std::string_view name, bool folder) {
  return folder ? "Delete directory \"" + std::string(name) + "\" and all its subdirectories? [yn] "
                : "Delete file \"" + std::string(name) + "\"? [yn] ";
}

inline constexpr std::string_view kDeleteAllPrompt =
    "All files in directory will be deleted!\nAre you sure (Y/N)?";

/// The message for a file that could not be made or written (COPY's
/// destination).
inline std::string_view FileErrorMessage(DosError error) {
  switch (error) {
    case DosError::kPermissionDenied: return kAccessDenied;
    case DosError::kDiskFull: return kInsufficientDiskSpace;
    default: return kFileCreationError;
  }
}

/// A host program or #! script whose run bit is clear.
inline std::string NotExecutableMessage(std::string_view dos_path) {
  return "Cannot run " + std::string(dos_path) + ": the file is not marked executable";
}

/// A program that could not be started: the host refused (exec failed), or
/// a DOS program found no DOSBox to run in.
inline std::string CannotStartMessage(std::string_view dos_path, std::string_view reason) {
  return "Cannot run " + std::string(dos_path) + ": " + std::string(reason);
}

/// A CALL that would nest more than `limit` batch files.
inline std::string NestingTooDeepMessage(std::string_view dos_path, size_t limit) {
  return "Batch nesting too deep: " + std::string(dos_path) + " (at most " +
         std::to_string(limit) + " batch files, each CALLed by the one before)";
}

#endif  // QX_SHELL_MESSAGES_H
