#include "shell/dosbox_settings.h"

#include "shell/dosbox_live.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "host/dos_names.h"
#include "shell/command_lookup.h"

namespace {

constexpr const char* kInstallHint = "apt-get install dosbox";
constexpr const char* kViewName = "qx-dosbox-view.so";

bool IsRunnable(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

bool LocaleIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string upper = UpperDos(value);
    return upper.find("UTF-8") != std::string::npos || upper.find("UTF8") != std::string::npos;
  }
  return false;
}

}  // namespace

DosboxBinary FindDosbox(const char* qx_dosbox, std::string_view path_list) {
  DosboxBinary found;
  std::string wanted = qx_dosbox != nullptr ? qx_dosbox : "";
  if (wanted == "none") {
    found.refusal = "DOS programs are switched off (QX_DOSBOX=none)";
    return found;
  }
  if (wanted.empty()) {
    found.binary = FindOnHostPath("dosbox", path_list);
    if (found.binary.empty())
      found.refusal =
          std::string("DOS programs run in DOSBox, which is not installed (") + kInstallHint + ")";
    return found;
  }
  found.binary = wanted.find('/') != std::string::npos ? (IsRunnable(wanted) ? wanted : "")
                                                       : FindOnHostPath(wanted, path_list);
  if (found.binary.empty())
    found.refusal = "QX_DOSBOX names " + wanted + ", which is not a program that can run";
  return found;
}

bool ParseDosboxTimeout(const char* value, int* seconds, std::string* error) {
  *seconds = kDefaultDosboxTimeout;
  if (value == nullptr || *value == '\0') return true;
  long parsed = 0;
  bool valid = true;
  for (const char* c = value; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9' || parsed > 1000000) {
      valid = false;
      break;
    }
    parsed = parsed * 10 + (*c - '0');
  }
  if (!valid) {
    *error =
        std::string("QX_DOSBOX_TIMEOUT must be a whole number of seconds (0: no limit), not \"") +
        value + "\"";
    return false;
  }
  *seconds = static_cast<int>(parsed);
  return true;
}

std::string FindDosboxView() {
  std::error_code failed;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return {};
  for (const std::filesystem::path& candidate :
       {self.parent_path() / kViewName,
        self.parent_path().parent_path() / "libexec/qx" / kViewName})
    if (std::filesystem::is_regular_file(candidate, failed)) return candidate.string();
  return {};
}

DosboxSettings ReadDosboxSettings() {
  DosboxSettings settings;
  const char* path = std::getenv("PATH");
  DosboxBinary dosbox =
      FindDosbox(std::getenv("QX_DOSBOX"), path != nullptr ? path : "/bin:/usr/bin");
  settings.binary = dosbox.binary;
  settings.error = dosbox.refusal;
  const char* limit = std::getenv("QX_DOSBOX_TIMEOUT");
  if (settings.error.empty()) ParseDosboxTimeout(limit, &settings.timeout, &settings.error);
  settings.view = FindDosboxView();
  if (settings.error.empty() && settings.view.empty())
    settings.error = std::string("qx's library for DOSBox (") + kViewName +
                     ") is neither beside qx nor in ../libexec/qx; reinstall qx";
  if (!settings.error.empty()) settings.binary.clear();
  const char* display = std::getenv("DISPLAY");
  settings.headless = display == nullptr || *display == '\0';
  if (!settings.headless && limit == nullptr) settings.timeout = 0;
  // A program live in the terminal has its keyboard: it is stopped only at
  // a limit asked for.
  settings.live = LiveScreenPossible(settings.headless);
  settings.live_timeout = limit == nullptr ? 0 : settings.timeout;
  settings.utf8 = LocaleIsUtf8();
  const char* no_colour = std::getenv("NO_COLOR");
  settings.colour = ::isatty(STDOUT_FILENO) == 1 && (no_colour == nullptr || *no_colour == '\0');
  return settings;
}
