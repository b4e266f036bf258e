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
  reader_->Rewind();
  for (;;) {
    std::string raw;
    ReadResult read = reader_->ReadNext(&raw);
    if (read == ReadResult::kMissing) return Jump::kMissing;
    if (read == ReadResult::kEnd) return Jump::kNoLabel;
    std::string_view line = TrimBlanks(raw);
    if (line.empty() || line.front() != ':') continue;
    line.remove_prefix(1);
    size_t end = 0;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    if (EqualsCaseBlind(line.substr(0, end), label)) return Jump::kFound;
  }
}

void BatchFile::Shift() {
  if (!args_.empty()) args_.erase(args_.begin());
}

void BatchFile::ChainTo(BatchFile&& next) {
  reader_ = std::move(next.reader_);
  args_ = std::move(next.args_);
  literal_ = next.literal_;
}
