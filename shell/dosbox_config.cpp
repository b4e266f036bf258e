#include "shell/dosbox_config.h"

#include "shell/dosbox_launcher.h"

bool MakeDosTail(std::string_view parameters, std::string* tail, std::string* error) {
  tail->clear();
  while (!parameters.empty() && (parameters.back() == ' ' || parameters.back() == '\t'))
    parameters.remove_suffix(1);
  if (!parameters.empty()) *tail = " " + std::string(parameters);
  if (tail->size() <= kMaxDosTail) return true;
  *error = "its parameters take " + std::to_string(tail->size()) +
           " characters, and DOS passes at most " + std::to_string(kMaxDosTail);
  return false;
}

std::string DosboxConfig(const DosboxPlan& plan, const std::string& run_dir) {
  std::string text =
      "# Written for one run of a DOS program; removed when it ends.\n"
      "[sdl]\nfullscreen=false\noutput=surface\nautolock=false\n"
      "[dosbox]\nmachine=svga_s3\nmemsize=16\ncaptures=" +
      run_dir +
      "/capture\n"
      "[cpu]\ncore=auto\ncycles=auto\n"
      "[mixer]\nnosound=true\n"
      "[midi]\nmpu401=none\nmididevice=none\n"
      "[dos]\nxms=true\nems=true\numb=true\nkeyboardlayout=none\n"
      "[autoexec]\n@ECHO OFF\n";
  for (const DosboxPlan::Mount& mount : plan.mounts)
    text += std::string("MOUNT ") + mount.letter + " \"" + run_dir + "/" + mount.link + "\"\n";
  // From here on MOUNT, IMGMOUNT, BOOT and changes to the configuration
  // refuse, so a program cannot reach a host folder that is no drive.
  text += "CONFIG -securemode\n";
  text += std::string(1, plan.current_drive) + ":\n";
  if (!plan.current_dir.empty()) {
    std::string dir;
    for (char c : plan.current_dir) dir += c == '%' ? std::string("%%") : std::string(1, c);
    text += "CD " + dir + "\n";
  }
  text += "CLS\n" + std::string(1, plan.spare) + ":\\" + kDosboxBatchName + "\n";
  return text;
}

std::string DosboxBatch(const DosboxPlan& plan) {
  std::string spare(1, plan.spare);
  std::string text = "@ECHO OFF\r\n" + spare + ":\\" + kDosboxLauncherName;
  if (plan.headless) text += " >" + spare + ":\\OUT.TXT";
  text += "\r\n";
  // DOSBox has no %ERRORLEVEL%: IF ERRORLEVEL n holds for n and above, so
  // the last SET that runs is the exit code.
  for (int n = 0; n <= 255; ++n)
    text += "IF ERRORLEVEL " + std::to_string(n) + " SET RC=" + std::to_string(n) + "\r\n";
  text += "ECHO %RC%>" + spare + ":\\RC.TXT\r\nEXIT\r\n";
  return text;
}

std::string LauncherImage(char spare, bool dump_screen, std::string_view program,
                          std::string_view tail) {
  std::string image(reinterpret_cast<const char*>(kLauncherImage), sizeof kLauncherImage);
  image[kLauncherSpare] = spare;
  image[kLauncherDump] = dump_screen ? 1 : 0;
  std::string_view path = program.substr(0, kLauncherPathSize - 1);
  for (size_t i = 0; i < kLauncherPathSize; ++i)
    image[kLauncherPath + i] = i < path.size() ? path[i] : '\0';
  std::string_view bytes = tail.substr(0, kMaxDosTail);
  image[kLauncherTail] = static_cast<char>(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) image[kLauncherTail + 1 + i] = bytes[i];
  image[kLauncherTail + 1 + bytes.size()] = '\r';
  return image;
}
