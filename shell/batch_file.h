// One running batch file: where its lines come from, its arguments (%0 to
// %9, moved by SHIFT), the echo state its caller gets back, and whether its
// lines run as written (the menu's QX.BAT: no redirections or pipes).
#ifndef QX_SHELL_BATCH_FILE_H
#define QX_SHELL_BATCH_FILE_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/batch_reader.h"
#include "shell/environment.h"

class BatchFile {
 public:
  BatchFile(std::unique_ptr<LineReader> reader, std::vector<std::string> args, bool caller_echo,
            bool literal)
      : reader_(std::move(reader)),
        args_(std::move(args)),
        caller_echo_(caller_echo),
        literal_(literal) {}

  /// The next line with its references replaced (ExpandLine). `touches`
  /// counts what the batch has done so far that may have changed a file (a
  /// program run, a file written, a wait): while it is what it was at this
  /// file's last read or GOTO, the reader is told nothing touched its file
  /// (LineReader::AssumeUntouched).
  ReadResult NextLine(const Environment& env, uint64_t touches, std::string* expanded);

  /// What GOTO found.
  enum class Jump {
    kFound,     // the next line read is the one after the label
    kNoLabel,   // the file holds no such label
    kMissing,   // the file cannot be read any more
  };
  /// Looks for the first line ":label" (case-blind, up to a blank) from the
  /// top of the file as it is now (`touches` as for NextLine).
  Jump Goto(std::string_view label, uint64_t touches);

  /// %0 to %9 move down one; an argument past %9 comes into view.
  void Shift();

  /// Chaining: this file's place goes to `next`, and when it ends, control
  /// goes back to whatever had called this one (whose echo state it gets).
  void ChainTo(BatchFile&& next);

  bool caller_echo() const { return caller_echo_; }
  bool literal() const { return literal_; }

 private:
  void Tell(uint64_t touches);

  std::unique_ptr<LineReader> reader_;
  std::vector<std::string> args_;
  bool caller_echo_;  // restored when a CALLed batch returns
  bool literal_;
  uint64_t touches_seen_ = 0;  // `touches` at the reader's last call
};

#endif  // QX_SHELL_BATCH_FILE_H
