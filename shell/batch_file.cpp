// A running batch file's lines, labels and arguments.
#include "shell/batch_file.h"

#include "host/dos_names.h"
#include "shell/line_parser.h"

void BatchFile::Tell(uint64_t touches) {
  if (touches == touches_seen_) reader_->AssumeUntouched();
  touches_seen_ = touches;
}

ReadResult BatchFile::NextLine(const Environment& env, uint64_t touches, std::string* expanded) {
  Tell(touches);
  std::string raw;
  ReadResult read = reader_->ReadNext(&raw);
  if (read == ReadResult::kLine) *expanded = ExpandLine(raw, args_, env);
  return read;
}

BatchFile::Jump BatchFile::Goto(std::string_view label, uint64_t touches) {
  Tell(touches);
  switch (reader_->GotoLabel(label)) {
    case ReadResult::kLine:
      return Jump::kFound;
    case ReadResult::kMissing:
      return Jump::kMissing;
    case ReadResult::kEnd:
      break;
  }
  return Jump::kNoLabel;
}

void BatchFile::Shift() {
  if (!args_.empty()) args_.erase(args_.begin());
}

void BatchFile::ChainTo(BatchFile&& next) {
  reader_ = std::move(next.reader_);
  args_ = std::move(next.args_);
  literal_ = next.literal_;
}
