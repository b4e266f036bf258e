#include "tests/support/test_support.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "core/menu_state.h"
#include "docs/doc_format.h"
#include "host/dos_channels.h"
#include "host/dos_search.h"
#include "host/process.h"

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "qxtest.XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only files made by a test must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    ::chmod(it->path().c_str(), 0755);
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  auto file = path_ / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

ScopedEnv::ScopedEnv(const std::string& name, const std::string& value) : name_(name) {
  const char* old = getenv(name.c_str());
  had_ = old != nullptr;
  if (had_) old_ = old;
  setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

ScopedUnsetEnv::ScopedUnsetEnv(std::string name) : name_(std::move(name)) {
  const char* old = getenv(name_.c_str());
  had_ = old != nullptr;
  if (had_) old_ = old;
  unsetenv(name_.c_str());
}

ScopedUnsetEnv::~ScopedUnsetEnv() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());  // whatever the test set meanwhile
}

ScopedFileSizeLimit::ScopedFileSizeLimit(unsigned long bytes) {
  ::getrlimit(RLIMIT_FSIZE, &old_limit_);
  old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit_;
  small.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &small);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &old_limit_);
  ::signal(SIGXFSZ, old_handler_);
}

void SetArguments(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"qx_pgm"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : all) argv.push_back(arg.data());
  SetCommandLine(static_cast<int>(argv.size()), argv.data());
}

std::map<std::string, std::string> Tree(const std::filesystem::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string name = std::filesystem::relative(entry.path(), root).string();
    if (entry.is_directory()) {
      tree[name + "/"] = "";
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      tree[name] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return tree;
}

void ResetForTest() {
  SetConsoleBackend(nullptr);
  TheConsole() = ConsoleModel();
  SetColours(7, 0);
  ClearScreen();
  ResetMenuState();
  CloseAllChannels();
  EndDirectorySearch();
  ForgetEntryTable();
  ClearEndNotices();
  SetTextStorageBudget(kDefaultTextBudget);
  SetTextStorageInUse(0);
  SetArguments({});
}
