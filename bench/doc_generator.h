// A deterministic writer of documentation files for the benchmarks: CR LF
// lines of 0 to 100 printable characters, some with leading or trailing
// blanks, a few control characters, a program marker about every 50 lines
// and a directive line after each program's text, optionally the index
// trailer. The same options always give the same bytes.
#ifndef QX_BENCH_DOC_GENERATOR_H
#define QX_BENCH_DOC_GENERATOR_H

#include <cstdint>
#include <string>
#include <vector>

struct DocGenOptions {
  /// The text part stops after the first program that reaches this size.
  int64_t target_bytes = 100'000'000;
  /// Text lines of the first and of the last program (both have the same
  /// text, so a load of either reads the same bytes); the others get 40 to 60.
  int edge_program_lines = 50;
  /// True: lines as the normaliser leaves them (no control characters, no
  /// trailing blanks, leading blanks in groups of eight as tabs). False: raw
  /// lines that the normaliser has work to do on.
  bool normalised = false;
  /// Appends the two 1,000-character trailer lines (the first 99 entries).
  bool trailer = false;
  uint64_t seed = 0x5eed'0f'd0c5ULL;
};

struct DocGenResult {
  /// Program names in marker order ("PGM00001", ...).
  std::vector<std::string> names;
  /// Byte offset of each program's first text line.
  std::vector<int64_t> offsets;
  /// The first text line of each program (its name and " - generated
  /// documentation page").
  std::vector<std::string> first_lines;
  int64_t bytes = 0;
};

/// The name of program `index` (0-based): "PGM" and five digits.
std::string GeneratedProgramName(int index);

/// Writes the file at host path `path`. False with a message naming the
/// path in `error` when it cannot be written (a partial file is removed).
/// When `texts` is not null it receives each program's text lines joined
/// with "\n" (for preview files), which costs memory for the whole file.
bool GenerateDocFile(const std::string& path, const DocGenOptions& options, DocGenResult* result,
                     std::string* error, std::vector<std::string>* texts = nullptr);

#endif  // QX_BENCH_DOC_GENERATOR_H
