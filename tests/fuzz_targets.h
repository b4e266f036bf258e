// The bodies of the fuzz targets, shared by the libFuzzer programs of
// tests/fuzz/ and by the test that runs every file of tests/fuzz/corpus/
// through them in the ordinary test binary.
//
// Each body takes arbitrary bytes, drives one part of the menu or its
// platform with them and checks what must hold whatever the input: not only
// that nothing crashes, but the part's own promises (the normaliser's output
// is clean and its index points where it says, the console stays inside its
// 80 x 25 cells, DOS names are unique and lead back to their host files, and
// so on). A broken promise goes to the failure handler with a message.
//
// The bodies that use files need drive C: mapped onto a scratch folder with
// the working directory in it: a FuzzDrive does that for its lifetime.
#ifndef QX_TESTS_FUZZ_TARGETS_H
#define QX_TESTS_FUZZ_TARGETS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// One target: its name, which is also the folder of its corpus
/// (tests/fuzz/corpus/<name>/), and its body.
struct FuzzTarget {
  const char* name;
  void (*run)(const uint8_t* data, size_t size);
};

/// Every target; the list ends with {nullptr, nullptr}.
extern const FuzzTarget kFuzzTargets[];

/// The target of that name, or nullptr.
const FuzzTarget* FindFuzzTarget(std::string_view name);

/// Called with a message when a target finds a broken promise. It may throw
/// to unwind the target (the corpus test does); when it returns, or when none
/// is set, the message goes to standard error and the process aborts, which
/// libFuzzer records as a finding.
using FuzzFailureHandler = void (*)(const std::string& message);
void SetFuzzFailureHandler(FuzzFailureHandler handler);

/// Drive C: on a fresh scratch folder (in /dev/shm when it can, so that
/// millions of small files cost little), the working directory in it, no
/// other drive letter mapped. Everything it changed is put back, and the
/// folder removed, when it goes.
class FuzzDrive {
 public:
  FuzzDrive();
  ~FuzzDrive();
  FuzzDrive(const FuzzDrive&) = delete;
  FuzzDrive& operator=(const FuzzDrive&) = delete;
};

// The targets. The layout of the input each one reads is given in
// tests/fuzz_targets.cpp above its body.
void FuzzLineReader(const uint8_t* data, size_t size);
void FuzzTrailer(const uint8_t* data, size_t size);
void FuzzNormaliser(const uint8_t* data, size_t size);
void FuzzLoader(const uint8_t* data, size_t size);
void FuzzConsole(const uint8_t* data, size_t size);
void FuzzBatchLine(const uint8_t* data, size_t size);
void FuzzCommandLine(const uint8_t* data, size_t size);
void FuzzDosNames(const uint8_t* data, size_t size);
void FuzzUtf8Row(const uint8_t* data, size_t size);
void FuzzKeys(const uint8_t* data, size_t size);

#endif  // QX_TESTS_FUZZ_TARGETS_H
