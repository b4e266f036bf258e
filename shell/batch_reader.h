// Reading a batch file one line at a time, the way DOS does it: every line is
// read from the byte offset remembered after the line before, in the file as
// it is at that moment. A batch file that a program rewrites while it runs is
// therefore read on from the same byte offset, whatever its new contents are.
// The interpreter sees lines only through LineReader, so its tests can feed
// lines without any file.
#ifndef QX_SHELL_BATCH_READER_H
#define QX_SHELL_BATCH_READER_H

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

/// What a read of one batch line gives.
enum class ReadResult {
  kLine,     // a line is in *line
  kEnd,      // the end of the file, or a Ctrl-Z, at the remembered offset
  kMissing,  // the file cannot be opened any more ("Batch file missing")
};

/// A source of batch lines.
class LineReader {
 public:
  virtual ~LineReader() = default;
  /// The next line, without its line end.
  virtual ReadResult ReadNext(std::string* line) = 0;
  /// The next line read is the first one again (GOTO looks for its label
  /// from the top).
  virtual void Rewind() = 0;
  /// GOTO: the next line read is the one after the first line, from the
  /// top, that holds `label` (BatchLabel, compared without regard to case).
  /// kLine when one does, kEnd when none does before the end, kMissing when
  /// the file has gone.
  virtual ReadResult GotoLabel(std::string_view label);
  /// The interpreter's word that nothing it did since the last ReadNext or
  /// GotoLabel can have changed a file or let another process change one in
  /// answer: no program ran, no batch file started, nothing was opened for
  /// writing, no key or other wait. It holds for the next call only, which
  /// may then use what was read of the file without looking at it again
  /// (how far a reader trusts it is the reader's own rule).
  virtual void AssumeUntouched() {}
};

/// The label a batch line holds: after a leading ':' (blanks before it
/// allowed), the first word after any blanks, "=", "," and ";", ended by one
/// of them and cut to 8 characters as DOS compares labels (LabelWord:
/// ":==== sameDir ====" holds "sameDir"), possibly empty; none when the line
/// is not a label.
std::optional<std::string_view> BatchLabel(std::string_view line);

/// Reads a host file line by line at a remembered byte offset.
///
/// The file is kept open, and what was read of it is used again only while
/// the path still names the same, unchanged file: before every line the
/// path's status (device, inode, size, modification and change times to the
/// nanosecond) is compared with the one the bytes were read under. A file
/// changed within the last few seconds, whose times may not yet tell one
/// write from the next, is read afresh for every line, as is any file on
/// which the status differs; a file replaced under the same name is opened
/// anew. GOTO looks its label up in an index of the file's labels, built by
/// one pass and kept while the file is unchanged.
///
/// That look at the path is left out when the interpreter says nothing it
/// did can have touched a file (AssumeUntouched), the file was settled at the
/// last look, and that look was less than 1 ms ago. A file changed by any
/// other process is so seen by every line read more than 1 ms after the
/// change, and a change by a program the batch ran, or by a command that
/// writes or waits, by the very next line. Only the first 16 readers
/// alive at once keep their files open; one beyond (CALLs nested deeper)
/// opens its file for each line.
///
/// A line ends at CR LF, at a lone LF (batch files written on the host) or at
/// a lone CR; the offset moves past the line end. A Ctrl-Z (26) ends the file
/// as the physical end does, and a last line without an end is still read.
/// NUL bytes are dropped: a host program's arguments cannot hold them.
class BatchFileReader : public LineReader {
 public:
  explicit BatchFileReader(std::string host_path, int64_t offset = 0);
  ~BatchFileReader() override;
  BatchFileReader(const BatchFileReader&) = delete;
  BatchFileReader& operator=(const BatchFileReader&) = delete;
  ReadResult ReadNext(std::string* line) override;
  void Rewind() override { offset_ = 0; }
  ReadResult GotoLabel(std::string_view label) override;
  void AssumeUntouched() override { untouched_ = true; }

  /// The byte offset, counted from 0, at which the next line starts.
  int64_t offset() const { return offset_; }
  const std::string& host_path() const { return host_path_; }

  /// How long ago a file must have last changed for what was read of it to
  /// be used again while it is unchanged (3 s; public for its tests, which
  /// trust a file at once to reach that road).
  void set_settle_ns(int64_t ns) { settle_ns_ = ns; }
  /// How long after a look at the path what was read may be used without
  /// another, while the interpreter says nothing touched a file (1 ms;
  /// public for its tests).
  void set_recheck_ns(int64_t ns) { recheck_ns_ = ns; }

 /// What tells one state of a file from another.
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    int64_t size = -1;
    int64_t modified_ns = 0;
    int64_t changed_ns = 0;
    bool operator==(const Identity&) const = default;
  };

 private:
  // Brings the open file and the window in line with the path: false when
  // the path names no file that can be read.
  bool Refresh();
  // True when the window may be used without Refresh: told so since the
  // last call, and the file settled at a look less than recheck_ns_ ago.
  bool StillHolds();
  // The bytes of the file from `position` on, as far as the window holds
  // them, reading them in first when it does not; empty at the end.
  // `*failed` is set when the file cannot be read.
  std::string_view BytesAt(int64_t position, bool* failed);
  // One line from `*position`, by the rules above, moving it on.
  ReadResult ParseLine(int64_t* position, std::string* line);
  void Forget();

  std::string host_path_;
  int64_t offset_ = 0;
  int64_t settle_ns_ = 3'000'000'000;
  int64_t recheck_ns_ = 1'000'000;
  int64_t looked_ns_ = 0;  // the monotonic clock as the last look began
  bool untouched_ = false;  // AssumeUntouched since the last call
  int fd_ = -1;
  bool transient_ = false;  // fd_ is closed after each line (too many open)
  Identity read_under_;  // the open file's status when its bytes were read
  bool trusted_ = false;  // unchanged since long enough: the window holds
  std::string window_;
  int64_t window_start_ = -1;
  bool bulk_ = false;  // a GOTO's pass: large reads even of a changing file
  // The labels (upper-cased) and the offset after each one's line, first
  // occurrences only, while labels_built_.
  std::unordered_map<std::string, int64_t> labels_;
  bool labels_built_ = false;
};

#endif  // QX_SHELL_BATCH_READER_H
