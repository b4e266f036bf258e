// Helpers shared by the unit tests: a memory console backend with scripted
// keys, a temporary folder removed at the end of a test, environment
// variables set or removed for a test, qx_pgm's command line, and the one
// reset of the process's state with the menu fixtures' base on it. The drive
// fixture is tests/support/temp_drive.h, the documentation fixture
// tests/support/doc_fixture.h, the interpreter's fake world
// tests/support/fake_shell_host.h.
#ifndef QX_TESTS_SUPPORT_TEST_SUPPORT_H
#define QX_TESTS_SUPPORT_TEST_SUPPORT_H

#include <sys/resource.h>

#include <deque>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/console.h"
#include "host/key_codes.h"

/// Thrown by MemoryBackend when a test's key script runs out on a read that
/// must return a key.
struct KeysExhausted : std::runtime_error {
  KeysExhausted() : std::runtime_error("key script exhausted") {}
};

/// A console backend that records frames and serves scripted keys, and
/// scripted mouse events before them.
class MemoryBackend : public ConsoleBackend {
 public:
  void Present(const ConsoleModel& model) override {
    ++presents;
    last_frame = model.Dump();
  }
  std::string ReadKey(bool wait) override {
    if (keys.empty()) {
      if (wait) throw KeysExhausted();
      return {};
    }
    std::string key = keys.front();
    keys.pop_front();
    return key;
  }
  ConsoleInput ReadInput(bool wait) override {
    if (mouse.empty()) return ConsoleInput{ReadKey(wait), {}};
    ConsoleInput input{{}, mouse.front()};
    mouse.pop_front();
    return input;
  }
  /// Queues keys: ordinary characters as themselves.
  void Type(const std::string& text) {
    for (char c : text) keys.push_back(std::string(1, c));
  }
  /// Queues an extended key by scan code.
  void Extended(uint8_t scan) { keys.push_back(ExtendedKeyText(scan)); }

  std::deque<std::string> keys;
  std::deque<MouseEvent> mouse;
  int presents = 0;
  std::string last_frame;
};

/// A fresh temporary folder, removed with everything in it at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  /// Writes `bytes` to the file `name` (folders made as needed).
  void Write(const std::string& name, const std::string& bytes) const;
  /// The bytes of the file `name`.
  std::string Read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

/// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const std::string& name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

/// Removes an environment variable for the life of the object; at the end it
/// is as it was before, whatever was set meanwhile.
class ScopedUnsetEnv {
 public:
  explicit ScopedUnsetEnv(std::string name);
  ~ScopedUnsetEnv();
  ScopedUnsetEnv(const ScopedUnsetEnv&) = delete;
  ScopedUnsetEnv& operator=(const ScopedUnsetEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

/// A full disk for the life of the object: the file-size limit
/// (RLIMIT_FSIZE) set to `bytes`, with SIGXFSZ ignored so that a write past
/// it fails as on a full disk; both are put back at the end.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(unsigned long bytes);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  struct rlimit old_limit_ {};
  void (*old_handler_)(int) = nullptr;
};

/// The command line of qx_pgm with these arguments.
void SetArguments(const std::vector<std::string>& args);

/// Every file (its bytes) and folder ("/" after its name) below `root`, by
/// its path from there.
std::map<std::string, std::string> Tree(const std::filesystem::path& root);

/// A clean start, the one reset every test that shares the process's state
/// uses: no console backend, a fresh console model in 7 on 0, the menu's
/// state as at start-up, every DOS channel and directory search closed, the
/// documentation's entry table and the end notices forgotten, the text
/// storage budget back at kDefaultTextBudget with nothing in use, and
/// qx_pgm's command line empty.
void ResetForTest();
/// The text storage budget of a process.
inline constexpr int32_t kDefaultTextBudget = 2 * 1024 * 1024;

/// The base of the menu's fixtures: each test starts, and ends, on
/// ResetForTest.
class MenuFixture : public ::testing::Test {
 protected:
  void SetUp() override { ResetForTest(); }
  void TearDown() override { ResetForTest(); }
};

#endif  // QX_TESTS_SUPPORT_TEST_SUPPORT_H
