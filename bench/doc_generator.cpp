// The benchmark documentation generator: a fixed-seed xorshift stream decides
// every line, so a file is the same on every machine and every run.
#include "bench/doc_generator.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// xorshift64*: small, fast and the same everywhere.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed == 0 ? 1 : seed) {}
  uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  /// 0 to n - 1.
  int Below(int n) { return static_cast<int>((Next() >> 33) % static_cast<uint64_t>(n)); }

 private:
  uint64_t state_;
};

// Control characters a raw file may hold: none of them ends a line or the
// file (CR, LF, NUL and Ctrl-Z are left out), and tab is not one.
constexpr char kControls[] = {1, 2, 7, 8, 11, 12, 27};

// One text line of 0 to 100 characters before normalisation: about 5 % empty,
// 15 % with 8 to 24 leading blanks, 10 % with trailing blanks, 1 % with a
// control character (raw files only).
std::string RandomLine(Rng& rng, bool normalised) {
  std::string line;
  if (rng.Below(100) < 5) return line;
  int total = 1 + rng.Below(100);
  int lead = rng.Below(100) < 15 ? 8 + rng.Below(17) : 0;
  int trail = rng.Below(100) < 10 ? 1 + rng.Below(8) : 0;
  if (lead + trail >= total) total = lead + trail + 1 + rng.Below(20);
  if (total > 100) {
    total = 100;
    if (lead + trail >= total) trail = 0;
  }
  int middle = total - lead - trail;
  if (normalised) {
    line.append(static_cast<size_t>(lead / 8), '\t');
    line.append(static_cast<size_t>(lead % 8), ' ');
  } else {
    line.append(static_cast<size_t>(lead), ' ');
  }
  bool control = !normalised && rng.Below(100) == 0;
  int control_at = control ? rng.Below(middle) : -1;
  for (int i = 0; i < middle; ++i) {
    if (i == control_at) {
      line += kControls[rng.Below(static_cast<int>(sizeof kControls))];
    } else if (i > 0 && i < middle - 1 && line.back() != ' ' && rng.Below(6) == 0) {
      line += ' ';
    } else {
      line += static_cast<char>('a' + rng.Below(26));
    }
  }
  if (!normalised) line.append(static_cast<size_t>(trail), ' ');
  return line;
}

// Buffers output and writes it in large pieces.
class Writer {
 public:
  explicit Writer(FILE* file) : file_(file) { buffer_.reserve(kChunk + 4096); }
  void Line(const std::string& text) {
    buffer_ += text;
    buffer_ += "\r\n";
    bytes_ += static_cast<int64_t>(text.size()) + 2;
    if (buffer_.size() >= kChunk) Flush();
  }
  bool Flush() {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
      ok_ = false;
    buffer_.clear();
    return ok_;
  }
  int64_t bytes() const { return bytes_; }
  bool ok() const { return ok_; }

 private:
  static constexpr size_t kChunk = 1 << 20;
  FILE* file_;
  std::string buffer_;
  int64_t bytes_ = 0;
  bool ok_ = true;
};

std::string TrailerLine(const char* prefix, const std::vector<std::string>& entries) {
  std::string line(prefix);
  for (size_t i = 0; i < entries.size() && i < 99; ++i) {
    std::string entry = entries[i];
    entry.resize(10, ' ');
    line += entry;
  }
  line.resize(1000, ' ');
  return line;
}

// One program: its marker, a first line naming it, `lines` - 1 lines from
// `rng`, then a directive line.
void WriteProgram(Writer& out, const std::string& name, int lines, Rng& rng, bool normalised,
                  DocGenResult* result, std::vector<std::string>* texts) {
  out.Line("@@@" + name);
  result->names.push_back(name);
  result->offsets.push_back(out.bytes());
  std::string first = name + " - generated documentation page";
  result->first_lines.push_back(first);
  out.Line(first);
  std::string joined = texts != nullptr ? first : std::string();
  for (int i = 1; i < lines; ++i) {
    std::string line = RandomLine(rng, normalised);
    out.Line(line);
    if (texts != nullptr) joined += "\n" + line;
  }
  if (texts != nullptr) texts->push_back(std::move(joined));
  out.Line("@@@\\");
}

}  // namespace

std::string GeneratedProgramName(int index) {
  char name[16];
  std::snprintf(name, sizeof name, "PGM%05d", (index + 1) % 100000);
  return name;
}

bool GenerateDocFile(const std::string& path, const DocGenOptions& options, DocGenResult* result,
                     std::string* error, std::vector<std::string>* texts) {
  *result = DocGenResult();
  if (texts != nullptr) texts->clear();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  Writer out(file);
  Rng rng(options.seed);
  const uint64_t edge_seed = options.seed ^ 0xed9eULL;
  int index = 0;
  {
    Rng edge(edge_seed);
    WriteProgram(out, GeneratedProgramName(index++), options.edge_program_lines, edge,
                 options.normalised, result, texts);
  }
  // Reserve room for the last program, which is as long as the first.
  const int64_t edge_bytes = out.bytes();
  while (out.bytes() + edge_bytes < options.target_bytes && index < 99998) {
    WriteProgram(out, GeneratedProgramName(index++), 40 + rng.Below(21), rng, options.normalised,
                 result, texts);
  }
  {
    Rng edge(edge_seed);
    WriteProgram(out, GeneratedProgramName(index++), options.edge_program_lines, edge,
                 options.normalised, result, texts);
  }
  if (options.trailer) {
    std::vector<std::string> offsets;
    for (int64_t offset : result->offsets) offsets.push_back(std::to_string(offset));
    out.Line(TrailerLine("@@@\\PGMS  ", result->names));
    out.Line(TrailerLine("@@@\\START ", offsets));
  }
  bool ok = out.Flush();
  if (std::fclose(file) != 0) ok = false;
  if (!ok) {
    *error = path + ": could not be written (" + std::strerror(errno) + ")";
    std::remove(path.c_str());
    return false;
  }
  result->bytes = out.bytes();
  return true;
}
