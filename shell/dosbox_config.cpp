/*
 * Turns a DosboxPlan into the text and bytes that one DOS run starts from. DosboxConfig's autoexec
 * ends by starting the batch file, DosboxBatch's text starts the launcher, and LauncherImage
 * patches the program, tail and environment into a copy of kLauncherImage. MakeDosTail and
 * DosEnvironmentBlock prepare two of its inputs within DOS's size limits, so they come first. The
 * functions share no state, but all the outputs must be made with the same spare letter.
 */
#include "shell/dosbox_config.h"

#include "shell/dosbox_launcher.h"

bool MakeDosTail(std::string_view parameters, std::string* tail, std::string* error) {
  tail->clear();
  while (!parameters.empty() && (parameters.back() == ' ' || parameters.back() == '\t'))
    parameters.remove_suffix(1);
  // The added blank counts towards the limit: 125 characters of parameters make a tail of 126 and
  // pass, one more fails. Blanks in front of the parameters are kept.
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
      "[dosbox]\nmachine=svga_s3\nmemsize=" + std::to_string(kDosboxMemsizeMb) +
      "\ncaptures=" + run_dir +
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
    // A batch line reads %% as one %, so the folder 100% has to be written 100%%.
    for (char c : plan.current_dir) dir += c == '%' ? std::string("%%") : std::string(1, c);
    text += "CD " + dir + "\n";
  }
  text += "CLS\n" + std::string(1, plan.spare) + ":\\" + kDosboxBatchName + "\n";
  return text;
}

std::string DosboxBatch(const DosboxPlan& plan) {
  std::string spare(1, plan.spare);
  // Without qx's library for the names (shell/dosbox_view.cpp) DOSBox would
  // give long names aliases of its own: the program is not run at all.
  std::string text = "@ECHO OFF\r\nIF NOT EXIST " + spare + ":\\" + kDosboxViewMark +
                     " EXIT\r\n" + spare + ":\\" + kDosboxLauncherName;
  if (plan.input_file) text += " <" + spare + ":\\IN.TXT";
  if (plan.output_file) text += " >" + spare + ":\\OUT.TXT";
  // The tests follow the launcher's line directly, so that no other command can change the exit
  // code before it is read.
  text += "\r\n";
  // DOSBox has no %ERRORLEVEL%: IF ERRORLEVEL n holds for n and above, so
  // the last SET that runs is the exit code.
  for (int n = 0; n <= 255; ++n)
    text += "IF ERRORLEVEL " + std::to_string(n) + " SET RC=" + std::to_string(n) + "\r\n";
  text += "ECHO %RC%>" + spare + ":\\RC.TXT\r\nEXIT\r\n";
  return text;
}

std::string LauncherImage(char spare, bool dump_screen, std::string_view program,
                          std::string_view tail, std::string_view environment,
                          std::string_view nonce) {
  std::string image(reinterpret_cast<const char*>(kLauncherImage), sizeof kLauncherImage);
  image[kLauncherSpare] = spare;
  image[kLauncherDump] = dump_screen ? 1 : 0;
  // One byte less than the field, so that the zero fill below always leaves a NUL after the path,
  // even a cut one.
  std::string_view path = program.substr(0, kLauncherPathSize - 1);
  for (size_t i = 0; i < kLauncherPathSize; ++i)
    image[kLauncherPath + i] = i < path.size() ? path[i] : '\0';
  std::string_view bytes = tail.substr(0, kMaxDosTail);
  // The count leaves out the closing CR: " a %b" is stored as 5, its five bytes, then CR.
  image[kLauncherTail] = static_cast<char>(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) image[kLauncherTail + 1 + i] = bytes[i];
  image[kLauncherTail + 1 + bytes.size()] = '\r';
  for (size_t i = 0; i < kLauncherNonceSize && i < nonce.size(); ++i)
    image[kLauncherNonce + i] = nonce[i];
  if (!environment.empty()) {
    // Rounded up to whole 16-byte paragraphs: 5 bytes take one, 17 take two.
    size_t paragraphs = (environment.size() + 15) / 16;
    // Pads the image so that the block starts exactly at kLauncherEnvAt; an offset below the
    // image's size would cut code off instead.
    image.resize(kLauncherEnvAt, '\0');
    image.append(environment);
    image.resize(kLauncherEnvAt + paragraphs * 16, '\0');
    // The count is a little-endian word: the largest block, 32512 bytes, is 2032 paragraphs
    // (7F0h), stored as F0h, 07h.
    image[kLauncherEnvParas] = static_cast<char>(paragraphs & 0xFF);
    image[kLauncherEnvParas + 1] = static_cast<char>(paragraphs >> 8);
  }
  return image;
}

namespace {

bool IsDosVariableName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    // Where char is signed, bytes from 80h up are negative and would pass for control codes
    // without the cast.
    auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte >= 127 || c == '=' || (c >= 'a' && c <= 'z')) return false;
  }
  return true;
}

bool HasControlCode(std::string_view value) {
  for (char c : value)
    if (static_cast<unsigned char>(c) < ' ' || c == '\x7f') return true;
  return false;
}

std::string DosPathList(std::string_view host_list,
                        const std::function<std::string(std::string_view)>& dos_path_of) {
  if (host_list.find_first_of(";\\") != std::string_view::npos) return std::string(host_list);
  std::string dos;
  while (!host_list.empty()) {
    size_t colon = host_list.find(':');
    std::string_view folder = host_list.substr(0, colon);
    host_list = colon == std::string_view::npos ? std::string_view() : host_list.substr(colon + 1);
    // Empty and relative entries never reach dos_path_of; its empty answer means that the folder
    // is on no drive. Of "/opt/x:/usr/bin:relative" only /usr/bin may survive.
    std::string path = folder.empty() || folder[0] != '/' ? std::string() : dos_path_of(folder);
    if (path.empty()) continue;
    if (!dos.empty()) dos += ';';
    dos += path;
  }
  return dos;
}

}  // namespace

std::string DosEnvironmentBlock(
    const std::vector<std::pair<std::string, std::string>>& variables,
    const std::function<std::string(std::string_view host_folder)>& dos_path_of) {
  std::string block;
  auto add = [&](std::string_view name, std::string_view value) {
    // Name, "=", value and NUL; the further 1 below keeps room for the NUL that ends the block. An
    // entry too long is skipped alone, so a shorter one after it can still go in.
    size_t size = name.size() + 1 + value.size() + 1;
    if (value.empty() || block.size() + size + 1 > kMaxDosEnvironment) return;
    block.append(name).append("=").append(value).push_back('\0');
  };
  bool comspec = false;
  for (const auto& [name, value] : variables) comspec = comspec || name == "COMSPEC";
  if (!comspec) add("COMSPEC", "Z:\\COMMAND.COM");
  for (const auto& [name, value] : variables) {
    if (!IsDosVariableName(name) || HasControlCode(value)) continue;
    // A PATH with no folder on a drive becomes empty here, and add then leaves the variable out.
    add(name, name == "PATH" ? DosPathList(value, dos_path_of) : value);
  }
  block.push_back('\0');
  return block;
}
