// qx_gen_docs: writes a benchmark documentation file and, for the terminal
// runs, the program files it documents, a list of their names and one
// preview text per program.
//
//   qx_gen_docs --out FILE [--bytes N] [--edge-lines N] [--normalised]
//               [--trailer] [--programs N] [--programs-dir DIR]
//               [--names-file FILE] [--preview-dir DIR]
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/doc_generator.h"

namespace {

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "qx_gen_docs: %s\n", message.c_str());
  std::exit(2);
}

int64_t NumberArg(const char* flag, const char* value, int64_t low, int64_t high) {
  char* end = nullptr;
  errno = 0;
  long long number = std::strtoll(value, &end, 10);
  if (errno != 0 || end == value || *end != '\0' || number < low || number > high)
    Fail(std::string(flag) + " wants a whole number from " + std::to_string(low) + " to " +
         std::to_string(high) + ", not \"" + value + "\"");
  return number;
}

void WriteWhole(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) Fail(path + ": " + std::strerror(errno));
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0) ok = false;
  if (!ok) {
    std::remove(path.c_str());
    Fail(path + ": could not be written");
  }
}

}  // namespace

int main(int argc, char** argv) {
  DocGenOptions options;
  std::string out, programs_dir, names_file, preview_dir;
  int64_t programs = 0;
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) Fail(flag + " wants a value");
      return argv[++i];
    };
    if (flag == "--out")
      out = value();
    else if (flag == "--bytes")
      options.target_bytes = NumberArg("--bytes", value(), 1, 2'000'000'000);
    else if (flag == "--edge-lines")
      options.edge_program_lines = static_cast<int>(NumberArg("--edge-lines", value(), 1, 100'000));
    else if (flag == "--normalised")
      options.normalised = true;
    else if (flag == "--trailer")
      options.trailer = true;
    else if (flag == "--programs")
      programs = NumberArg("--programs", value(), 0, 168);
    else if (flag == "--programs-dir")
      programs_dir = value();
    else if (flag == "--names-file")
      names_file = value();
    else if (flag == "--preview-dir")
      preview_dir = value();
    else
      Fail("unknown argument \"" + flag + "\" (see the comment at the top of gen_docs_main.cpp)");
  }
  if (out.empty()) Fail("--out FILE is required");

  DocGenResult result;
  std::vector<std::string> texts;
  std::string error;
  if (!GenerateDocFile(out, options, &result, &error, preview_dir.empty() ? nullptr : &texts))
    Fail(error);
  if (programs > static_cast<int64_t>(result.names.size()))
    Fail("--programs " + std::to_string(programs) + " is more than the " +
         std::to_string(result.names.size()) + " programs the file documents");

  std::string names;
  for (int64_t i = 0; i < programs; ++i) {
    const std::string& name = result.names[static_cast<size_t>(i)];
    names += name + "\n";
    if (!programs_dir.empty()) WriteWhole(programs_dir + "/" + name + ".COM", "");
    if (!preview_dir.empty())
      WriteWhole(preview_dir + "/" + name + ".TXT", texts[static_cast<size_t>(i)] + "\n");
  }
  if (!names_file.empty()) WriteWhole(names_file, names);
  std::printf("%s: %lld bytes, %zu programs\n", out.c_str(), static_cast<long long>(result.bytes),
              result.names.size());
  return 0;
}
