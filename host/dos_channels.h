// DOS file channels: files known by a number the caller picks (2 and 3 for
// documentation files, 5 for QX.BAT), read line by line or written in lines
// or records.
//
// Paths are DOS paths (drive letter, "\" separators) resolved through
// host/dos_paths.h; names match without regard to case. Every service
// returns a DosError instead of ending the process; callers that do not catch
// a failure pass it to CheckOrExit (host/dos_error.h) with the file's path.
#ifndef QX_HOST_DOS_CHANNELS_H
#define QX_HOST_DOS_CHANNELS_H

#include <cstdint>
#include <string>
#include <string_view>

#include "host/dos_error.h"
#include "host/replace_file.h"

/// The number of channels: 1 to kMaxChannel.
inline constexpr int kMaxChannel = 15;
/// The longest line ReadLine returns whole; a longer one comes in pieces of
/// this size, no byte lost.
inline constexpr size_t kMaxLineLength = 32767;
/// A record of a record file.
inline constexpr int kRecordSize = 80;
/// Ctrl-Z: where it stands, a DOS text file ends.
inline constexpr char kCtrlZ = 26;

/// Where appending to the open file `fd` of `size` bytes starts: after its
/// last byte, or on the first Ctrl-Z within its last 128 bytes. The Ctrl-Z
/// and whatever follows it are cut off, since a text file ends at its Ctrl-Z
/// and what is added takes its place (OPEN FOR APPEND, and ">>").
[[nodiscard]] DosError AppendStart(int fd, int64_t size, int64_t* start);

enum class OpenMode {
  kInput,    // reading; the file must exist
  kOutput,   // writing; created, or emptied when it exists
  kAppend,   // created when missing; writing starts after the last byte, or on
             // the first Ctrl-Z within the last 128 bytes, which is overwritten
  kRecords,  // 80-byte records, read and write; created when missing, never truncated
};

/// Opens `dos_path` on `channel`. Errors: kFileAlreadyOpen, kFileNotFound,
/// kPathNotFound, kPermissionDenied (a read-only file opened for writing),
/// kPathTooLong, kTooManyFiles, ...
[[nodiscard]] DosError OpenFile(int channel, std::string_view dos_path, OpenMode mode);

/// Makes `*scratch` (host/replace_file.h) a new scratch file of `kind` in
/// the host folder `host_folder` and opens it for writing on `channel`, as
/// kOutput does; the channel goes by `dos_path` (the file it is to replace).
/// kPermissionDenied in a read-only folder. The scratch file stays
/// `*scratch`'s: closing the channel writes what is pending and leaves it.
[[nodiscard]] DosError OpenScratch(int channel, ScratchFile* scratch,
                                   const std::string& host_folder, std::string_view kind,
                                   std::string_view dos_path);

/// The DOS path a channel was opened with ("" when it is not open).
/// Public for its tests, which call it on its own.
const std::string& ChannelPath(int channel);
/// Public for its tests, which call it on its own.
bool ChannelIsOpen(int channel);

/// Reads one line. A CR ends the line and takes an LF right after it; a lone
/// LF ends a line too (files written on the host end their lines so). NUL
/// bytes are dropped. A Ctrl-Z or the physical end ends the file; a last line
/// without CR is still returned. kInputPastEnd when nothing is left.
[[nodiscard]] DosError ReadLine(int channel, std::string* line);

/// ReadLine without the copy: the same line by the same rules (pieces of
/// kMaxLineLength for longer lines), as a view into the channel's buffer, or
/// into text the channel keeps when the line does not lie whole in it. The
/// view stays valid until the next call on the channel (a read, AtEnd,
/// SetPosition, a close). host/dos_channels_plain.h has the form the
/// normaliser uses, which also says whether the line holds a control code.
[[nodiscard]] DosError ReadLineView(int channel, std::string_view* line);

/// True when the next read would meet the end of the file or a Ctrl-Z (and
/// for a channel that is not open).
bool AtEnd(int channel);

/// Writes the text, then CR LF; never wrapped.
[[nodiscard]] DosError WriteLine(int channel, std::string_view text);
/// WriteLine of `head` followed by `text`, without joining them first.
[[nodiscard]] DosError WriteLine(int channel, std::string_view head, std::string_view text);

/// Reads `size` bytes from byte `offset` (counted from 0) into `*bytes`,
/// fewer where the file ends sooner, without moving the read position.
[[nodiscard]] DosError ReadBytesAt(int channel, int64_t offset, size_t size, std::string* bytes);

/// The file's length in bytes; the read position does not move.
[[nodiscard]] DosError FileSize(int channel, int32_t* size);

/// The next read starts at byte position - 1 counted from 0 (position counts
/// from 1); data read ahead is dropped. kBadRecordNumber for 0 or less.
[[nodiscard]] DosError SetPosition(int channel, int32_t position);

/// Writes `data`, a whole number of 80-byte records, over records n, n + 1,
/// ... (bytes (n - 1) x 80 on) with one write; the rest of the file stays.
/// kBadRecordNumber for n of 0 or less.
[[nodiscard]] DosError WriteRecords(int channel, int32_t n, std::string_view data);

/// Closes a channel, writing what is pending; a channel that is not open is
/// skipped.
[[nodiscard]] DosError CloseChannel(int channel);
/// Closes every channel, ignoring failures (the process is ending).
void CloseAllChannels();

#endif  // QX_HOST_DOS_CHANNELS_H
