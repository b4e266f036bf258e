// Reading a batch file one line at a time, the way DOS does it: for every line
// the file is opened, positioned at the byte offset remembered after the line
// before, read up to the end of one line and closed again. A batch file that
// a program rewrites while it runs is therefore read on from the same byte
// offset, whatever its new contents are. The interpreter sees lines only
// through LineReader, so its tests can feed lines without any file.
#ifndef QX_SHELL_BATCH_READER_H
#define QX_SHELL_BATCH_READER_H

#include <cstdint>
#include <string>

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
};

/// Reads a host file line by line at a remembered byte offset, re-opening it
/// for every line.
///
/// A line ends at CR LF, at a lone LF (batch files written on the host) or at
/// a lone CR; the offset moves past the line end. A Ctrl-Z (26) ends the file
/// as the physical end does, and a last line without an end is still read.
/// NUL bytes are dropped: a host program's arguments cannot hold them.
class BatchFileReader : public LineReader {
 public:
  explicit BatchFileReader(std::string host_path, int64_t offset = 0);
  ReadResult ReadNext(std::string* line) override;
  void Rewind() override { offset_ = 0; }

  /// The byte offset, counted from 0, at which the next line starts.
  int64_t offset() const { return offset_; }
  const std::string& host_path() const { return host_path_; }

 private:
  std::string host_path_;
  int64_t offset_ = 0;
};

#endif  // QX_SHELL_BATCH_READER_H
