// One libFuzzer program per target: this file, built once for each target
// with QX_FUZZ_TARGET naming it (tests/fuzz/CMakeLists.txt). The body lives
// in tests/fuzz_targets.cpp, which the ordinary tests run over the corpus.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz_targets.h"

namespace {

const FuzzTarget* g_target = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_target = FindFuzzTarget(QX_FUZZ_TARGET);
  if (g_target == nullptr) {
    std::fprintf(stderr, "no fuzz target named %s\n", QX_FUZZ_TARGET);
    std::abort();
  }
  // Lives as long as the process; its folder is removed when the run ends.
  static FuzzDrive* drive = new FuzzDrive;
  std::atexit([] { delete drive; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_target->run(data, size);
  return 0;
}
