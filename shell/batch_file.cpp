// A running batch file's lines, labels and arguments.
#include "shell/batch_file.h"

#include "host/dos_names.h"
#include "shell/line_parser.h"

ReadResult BatchFile::NextLine(const Environment& env, std::string* expanded) {
  std::string raw;
  ReadResult read = reader_->ReadNext(&raw);
  if (read == ReadResult::kLine) *expanded = ExpandLine(raw, args_, env);
  return read;
}

BatchFile::Jump BatchFile::Goto(std::string_view label) {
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
