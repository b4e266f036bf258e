// qx_bench: the in-process figures. It writes its own documentation files
// (about 100 MB and 100 KB, always the same bytes) into a fresh folder mapped
// as drive C:, then times
//   - IndexBuild: OpenDocumentation with "/R" on the raw 100 MB file (the
//     normaliser's rewrite, the indexing pass and the trailer), the raw file
//     put back between runs;
//   - PlainCopy: a buffered stdio copy of the same raw file into the same
//     folder, flushed to the disk as the build's file is, the yardstick for
//     IndexBuild;
//   - PlainNormaliser: the plain native single-pass normaliser
//     (bench/plain_normaliser.h) on the same raw file into the same folder,
//     the other yardstick; its output is checked once against the menu's
//     own rewrite of the file;
//   - PageLoad/<file>/<first|last>: LoadProgramDoc for the first and the last
//     indexed program of each file, on the state OpenDocumentation with "/R"
//     left (every marker indexed in memory). Run them apart from the build
//     (--benchmark_filter=PageLoad): a file is indexed again, untimed,
//     whenever the loads switch files or another benchmark ran in between.
//   - PageDraw/<ascii|utf8>: ShowHelpPage of a full page of 80-character
//     lines, in ASCII and in UTF-8 (two bytes a character, box lines three),
//     what a page change draws; the UTF-8 lines are laid out by characters.
// Every run checks what it timed (entry count, first documentation line) and
// reports an error instead of a figure when the result is wrong.
//
// QX_BENCH_WORK names the folder to use (default: a new one under $TMPDIR or
// /tmp); it is emptied of the files made here at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/doc_generator.h"
#include "bench/plain_normaliser.h"
#include "core/menu_state.h"
#include "docs/doc_format.h"
#include "docs/index.h"
#include "docs/loader.h"
#include "docs/normaliser.h"
#include "host/console.h"
#include "host/dos_channels.h"
#include "host/dos_paths.h"
#include "screen/menu_screen.h"

namespace fs = std::filesystem;

namespace {

// Counts what the index build would send to a terminal.
class CountingBackend : public ConsoleBackend {
 public:
  void Present(const ConsoleModel&) override { ++presents; }
  std::string ReadKey(bool) override { return {}; }
  long presents = 0;
};

struct DocFixture {
  DocFixture(std::string name, int64_t bytes)
      : host_name(name), dos_path("C:\\" + name), target_bytes(bytes) {}
  std::string host_name;  // "BIG.QXD", in the work folder
  std::string dos_path;   // "C:\BIG.QXD"
  int64_t target_bytes = 0;
  DocGenResult generated;
  std::string error;  // why this file cannot be used for page loads
};

struct {
  fs::path work;
  bool own_work = false;
  // Raw, rebuilt by IndexBuild, put back after each build.
  DocFixture big{"BIG.QXD", 100'000'000};
  // The same bytes, indexed once for the page loads; and a small file.
  DocFixture pages{"PAGES.QXD", 100'000'000};
  DocFixture small{"SMALL.QXD", 100'000};
} g_bench;

// The host file in the work folder whose name equals `name` without regard
// to case (the DOS layer may create names in either case).
fs::path FindHostFile(const std::string& name) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  std::string wanted = lower(name);
  for (const auto& entry : fs::directory_iterator(g_bench.work))
    if (lower(entry.path().filename().string()) == wanted) return entry.path();
  return {};
}

std::string Stem(const std::string& host_name) { return host_name.substr(0, host_name.find('.')); }

// Puts the raw file back after a build: the build turned it into the backup.
bool RestoreRaw(const DocFixture& doc, std::string* error) {
  fs::path backup = FindHostFile(Stem(doc.host_name) + ".BAK");
  if (backup.empty()) return true;  // no build ran yet
  std::error_code ec;
  fs::path current = FindHostFile(doc.host_name);
  if (!current.empty()) fs::remove(current, ec);
  fs::rename(backup, g_bench.work / doc.host_name, ec);
  if (ec) *error = "cannot put back " + doc.host_name + ": " + ec.message();
  return !ec;
}

void StartOpen(const DocFixture& doc) {
  CloseAllChannels();
  ResetMenuState();
  Menu.DocFile = doc.dos_path;
  Menu.RebuildIndex = kTrue;
}

// What a build must have produced: every marker indexed, in file order.
std::string CheckIndex(const DocFixture& doc) {
  if (Menu.DocAvailable != kTrue) return doc.dos_path + " was not opened";
  size_t want = doc.generated.names.size();
  if (Menu.IndexNames.size() != want * 10 || Menu.IndexOffsets.size() != want * 10)
    return "index of " + doc.dos_path + " holds " + std::to_string(Menu.IndexNames.size() / 10) +
           " names and " + std::to_string(Menu.IndexOffsets.size() / 10) + " offsets, " +
           std::to_string(want) + " expected";
  return {};
}

// Writes the fixture's file the first time a benchmark needs it.
bool EnsureFixture(DocFixture* doc) {
  if (doc->generated.bytes > 0) return true;
  DocGenOptions options;
  options.target_bytes = doc->target_bytes;
  if (!GenerateDocFile((g_bench.work / doc->host_name).string(), options, &doc->generated,
                       &doc->error))
    return false;
  return true;
}

// The state OpenDocumentation leaves after "/R" on `doc`: every marker of the
// file indexed, the file open for reading. Built once for a run of page
// loads; anything else that uses the menu's state makes it stale.
DocFixture* g_open_fixture = nullptr;

bool OpenForPages(DocFixture* doc) {
  if (g_open_fixture == doc) return true;
  if (!EnsureFixture(doc)) return false;
  g_open_fixture = nullptr;
  StartOpen(*doc);
  OpenDocumentation();
  doc->error = CheckIndex(*doc);
  std::error_code ec;
  fs::path backup = FindHostFile(Stem(doc->host_name) + ".BAK");
  if (!backup.empty()) fs::remove(backup, ec);
  if (!doc->error.empty()) return false;
  // The build just wrote the whole file: let the kernel write it back now,
  // so the loads time reading a settled file, not the flush of a fresh one.
  ::sync();
  g_open_fixture = doc;
  return true;
}

void BM_IndexBuild(benchmark::State& state) {
  if (!EnsureFixture(&g_bench.big)) {
    state.SkipWithError(g_bench.big.error.c_str());
    return;
  }
  CountingBackend backend;
  std::string error;
  int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!RestoreRaw(g_bench.big, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    bytes = static_cast<int64_t>(fs::file_size(g_bench.work / g_bench.big.host_name));
    ::sync();  // the previous run's writes go out before this one is timed
    g_open_fixture = nullptr;
    StartOpen(g_bench.big);
    SetConsoleBackend(&backend);
    state.ResumeTiming();
    OpenDocumentation();
    state.PauseTiming();
    SetConsoleBackend(nullptr);
    error = CheckIndex(g_bench.big);
    CloseAllChannels();
    state.ResumeTiming();
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["presents"] =
      benchmark::Counter(static_cast<double>(backend.presents), benchmark::Counter::kAvgIterations);
  state.counters["presents_per_s"] =
      benchmark::Counter(static_cast<double>(backend.presents), benchmark::Counter::kIsRate);
}

// The untimed start of a yardstick's run: the raw 100 MB file back in place,
// no target left from the run before, and the previous run's writes gone out.
// The raw file's path, or "" with `error` set.
fs::path StartYardstickRun(const fs::path& target, std::string* error) {
  if (!RestoreRaw(g_bench.big, error)) return {};
  std::error_code ec;
  fs::remove(target, ec);
  ::sync();
  return g_bench.work / g_bench.big.host_name;
}

// The yardstick: read the raw file in 64 KiB pieces, write each to a new file
// in the same folder through stdio's buffering, then flush it to the disk.
void BM_PlainCopy(benchmark::State& state) {
  if (!EnsureFixture(&g_bench.big)) {
    state.SkipWithError(g_bench.big.error.c_str());
    return;
  }
  std::string error;
  std::vector<char> buffer(64 * 1024);
  int64_t bytes = 0;
  fs::path target = g_bench.work / "COPY.TMP";
  for (auto _ : state) {
    state.PauseTiming();
    fs::path source = StartYardstickRun(target, &error);
    if (source.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    state.ResumeTiming();
    FILE* in = std::fopen(source.c_str(), "rb");
    FILE* out = std::fopen(target.c_str(), "wb");
    bool ok = in != nullptr && out != nullptr;
    size_t got = 0;
    while (ok && (got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
      ok = std::fwrite(buffer.data(), 1, got, out) == got;
      bytes += static_cast<int64_t>(got);
    }
    // On the disk before it ends, as the build's new file is before it
    // takes the old one's place.
    if (ok) ok = std::fflush(out) == 0 && ::fsync(::fileno(out)) == 0;
    if (in != nullptr && std::fclose(in) != 0) ok = false;
    if (out != nullptr && std::fclose(out) != 0) ok = false;
    if (!ok) {
      state.SkipWithError(
          ("copy to " + target.string() + " failed: " + std::strerror(errno)).c_str());
      break;
    }
  }
  state.SetBytesProcessed(bytes);
  std::error_code ec;
  fs::remove(target, ec);
}

// The whole of a file, "" when it cannot be read.
std::string ReadWhole(const fs::path& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  char buffer[1 << 16];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  std::fclose(file);
  return bytes;
}

// Whether the plain normaliser's output `made` is the menu's own rewrite of
// the raw file (which NormaliseDocumentation leaves without a trailer).
std::string CheckPlainRewrite(const fs::path& made) {
  std::string error;
  if (!RestoreRaw(g_bench.big, &error)) return error;
  g_open_fixture = nullptr;
  StartOpen(g_bench.big);
  NormaliseDocumentation();
  CloseAllChannels();
  std::string ours = ReadWhole(FindHostFile(g_bench.big.host_name));
  std::string plain = ReadWhole(made);
  if (!RestoreRaw(g_bench.big, &error)) return error;
  if (ours.empty() || ours != plain)
    return "the plain normaliser wrote " + std::to_string(plain.size()) +
           " bytes that differ from the menu's rewrite (" + std::to_string(ours.size()) + " bytes)";
  return {};
}

void BM_PlainNormaliser(benchmark::State& state) {
  if (!EnsureFixture(&g_bench.big)) {
    state.SkipWithError(g_bench.big.error.c_str());
    return;
  }
  std::string error;
  int64_t bytes = 0;
  fs::path target = g_bench.work / "PLAIN.TMP";
  for (auto _ : state) {
    state.PauseTiming();
    fs::path source = StartYardstickRun(target, &error);
    if (source.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    std::error_code ec;
    bytes += static_cast<int64_t>(fs::file_size(source, ec));
    state.ResumeTiming();
    bool ok = PlainNormalise(source.string(), target.string(), &error);
    state.PauseTiming();
    if (ok) error = CheckPlainRewrite(target);
    state.ResumeTiming();
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  state.SetBytesProcessed(bytes);
  std::error_code ec;
  fs::remove(target, ec);
}

// One LoadProgramDoc of program `which` (0: the first, 1: the last indexed),
// on the state OpenDocumentation left, the cell highlighted in a one-row grid.
void BM_PageLoad(benchmark::State& state, DocFixture* doc, int which) {
  if (!OpenForPages(doc)) {
    state.SkipWithError(doc->error.c_str());
    return;
  }
  const auto& names = doc->generated.names;
  size_t index = which == 0 ? 0 : names.size() - 1;
  std::string cell = names[index];
  cell.resize(10, ' ');
  Menu.Grid[0][0] = cell;
  Menu.CursorRow = Menu.CursorCol = 0;
  Menu.LastRow = 0;
  Menu.PageLines = 22;
  Menu.HelpPage = 0;
  const std::string& want = doc->generated.first_lines[index];
  for (auto _ : state) {
    LoadProgramDoc();
    benchmark::DoNotOptimize(Menu.DocLines[0].data());
  }
  if (Menu.DocLines[0] != want)
    state.SkipWithError(("program " + names[index] + " loaded \"" + Menu.DocLines[0].substr(0, 60) +
                         "\", not \"" + want + "\"")
                            .c_str());
}

void BM_PageDraw(benchmark::State& state, bool utf8) {
  ResetMenuState();
  Menu.LastRow = 0;
  Menu.PageLines = 22;
  std::string line;
  std::string shown;  // what row 3 must show, in code page 437
  for (int i = 0; i < 20; ++i) {
    line += utf8 ? (i % 2 == 0 ? "\xC3\xA9t\xC3\xA9 " : "\xE2\x94\x80\xE2\x94\x80\xCF\x80\xC3\x9F")
                 : "ete ";
    shown += utf8 ? (i % 2 == 0 ? "\x82t\x82 " : "\xC4\xC4\xE3\xE1") : "ete ";
  }
  for (int i = 0; i < 22; ++i) Menu.DocLines[i] = line;
  DocLinesChanged();
  for (auto _ : state) {
    ShowHelpPage();
    benchmark::DoNotOptimize(TheConsole().At(3, 80));
  }
  if (TheConsole().RowText(3) != shown)
    state.SkipWithError(("row 3 shows \"" + TheConsole().RowText(3) + "\"").c_str());
}

void Cleanup() {
  CloseAllChannels();
  if (g_bench.work.empty()) return;
  std::error_code ec;
  if (g_bench.own_work) {
    fs::remove_all(g_bench.work, ec);
  } else {
    for (const char* name :
         {"BIG.QXD", "BIG.BAK", "PAGES.QXD", "PAGES.BAK", "SMALL.QXD", "SMALL.BAK", "COPY.TMP",
          "PLAIN.TMP"}) {
      fs::path found = FindHostFile(name);
      if (!found.empty()) fs::remove(found, ec);
    }
  }
}

bool Setup() {
  const char* work = std::getenv("QX_BENCH_WORK");
  if (work != nullptr && *work != '\0') {
    g_bench.work = fs::absolute(work);
    std::error_code ec;
    fs::create_directories(g_bench.work, ec);
  } else {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qxbench.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::fprintf(stderr, "qx_bench: cannot make a folder from %s: %s\n", pattern.c_str(),
                   std::strerror(errno));
      return false;
    }
    g_bench.work = pattern;
    g_bench.own_work = true;
  }
  if (chdir(g_bench.work.c_str()) != 0 || setenv("QX_DRIVE_C", g_bench.work.c_str(), 1) != 0) {
    std::fprintf(stderr, "qx_bench: cannot use %s: %s\n", g_bench.work.c_str(),
                 std::strerror(errno));
    return false;
  }
  DosError drives = InitDrives();
  if (drives != DosError::kNone) {
    std::fprintf(stderr, "qx_bench: %s\n", DosErrorMessage(drives, g_bench.work.string()).c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!Setup()) {
    Cleanup();
    return 1;
  }
  benchmark::RegisterBenchmark("IndexBuild", BM_IndexBuild)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1);
  benchmark::RegisterBenchmark("PlainCopy", BM_PlainCopy)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1);
  benchmark::RegisterBenchmark("PlainNormaliser", BM_PlainNormaliser)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1);
  struct {
    const char* name;
    DocFixture* doc;
    int which;
  } loads[] = {{"PageLoad/100MB/first", &g_bench.pages, 0},
               {"PageLoad/100MB/last", &g_bench.pages, 1},
               {"PageLoad/100KB/first", &g_bench.small, 0},
               {"PageLoad/100KB/last", &g_bench.small, 1}};
  for (const auto& load : loads)
    benchmark::RegisterBenchmark(load.name, BM_PageLoad, load.doc, load.which)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.1);
  for (bool utf8 : {false, true})
    benchmark::RegisterBenchmark(utf8 ? "PageDraw/utf8" : "PageDraw/ascii", BM_PageDraw, utf8)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    Cleanup();
    return 2;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Cleanup();
  return 0;
}
