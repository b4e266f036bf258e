// Every file of every fuzz target's corpus (tests/fuzz/corpus/<target>/: the
// seeds and every input a fuzzing run ever found), run through the target's
// body as an ordinary test, so what was found once stays fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/fuzz_targets.h"

namespace {

struct BrokenPromise : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void Throw(const std::string& message) { throw BrokenPromise(message); }

std::vector<const FuzzTarget*> AllTargets() {
  std::vector<const FuzzTarget*> targets;
  for (const FuzzTarget* target = kFuzzTargets; target->name != nullptr; ++target)
    targets.push_back(target);
  return targets;
}

class FuzzCorpus : public ::testing::TestWithParam<const FuzzTarget*> {
 protected:
  void SetUp() override { SetFuzzFailureHandler(Throw); }
  void TearDown() override { SetFuzzFailureHandler(nullptr); }
};

TEST_P(FuzzCorpus, EveryInputKeepsThePromises) {
  const FuzzTarget& target = *GetParam();
  std::filesystem::path folder =
      std::filesystem::path(QX_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / target.name;
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  ASSERT_FALSE(inputs.empty()) << "no seeds in " << folder;

  FuzzDrive drive;
  for (const auto& input : inputs) {
    std::ifstream in(input, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
      target.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    } catch (const BrokenPromise& broken) {
      ADD_FAILURE() << input.filename().string() << ": " << broken.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, ::testing::ValuesIn(AllTargets()),
                         [](const ::testing::TestParamInfo<const FuzzTarget*>& param) {
                           return std::string(param.param->name);
                         });

}  // namespace
