// Command lookup over the DOS drives and the host PATH.
#include "shell/command_lookup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "host/dos_names.h"
#include "host/dos_paths.h"
#include "shell/file_match.h"
#include "shell/line_parser.h"

namespace {

constexpr const char* kRunnableExtensions[] = {"COM", "EXE", "BAT"};

bool IsRegularFile(const std::string& host_path, struct stat* info) {
  return ::stat(host_path.c_str(), info) == 0 && S_ISREG(info->st_mode);
}

bool HasRunBit(const struct stat& info) {
  return (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

// The extension of the word's last component, upper-cased; "" for none.
std::string ExtensionOf(std::string_view word) {
  std::string_view name = SplitAtName(word).name;
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return UpperDos(name.substr(dot + 1));
}

// The ";"-parts of a PATH value, each with whether it is a host list.
template <typename Take>
void ForEachPathPart(std::string_view value, Take take) {
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find(';', start);
    if (end == std::string_view::npos) end = value.size();
    std::string_view part = TrimBlanks(value.substr(start, end - start));
    size_t colon = part.find(':');
    bool host = part.find('/') != std::string_view::npos ||
                (colon != std::string_view::npos && (colon != 1 || part.find(':', 2) != part.npos));
    if (!part.empty()) take(part, host);
    start = end + 1;
  }
}

// The word as a program or batch file on a DOS drive: NAME.COM, NAME.EXE,
// NAME.BAT, or the name as it stands when it has one of those extensions.
bool FindOnDrive(std::string_view word, Command* command) {
  std::string extension = ExtensionOf(word);
  std::vector<std::string> candidates;
  if (extension.empty()) {
    for (const char* ext : kRunnableExtensions) candidates.push_back(std::string(word) + "." + ext);
  } else {
    for (const char* ext : kRunnableExtensions)
      if (extension == ext) candidates.emplace_back(word);
  }
  for (const std::string& candidate : candidates) {
    ResolvedPath resolved;
    if (ResolveDosPath(candidate, &resolved) != DosError::kNone || !resolved.exists) continue;
    struct stat info {};
    if (!IsRegularFile(resolved.host_path, &info)) continue;
    command->kind = ClassifyFile(resolved.host_path, ExtensionOf(resolved.dos_path));
    command->dos_path = resolved.dos_path;
    command->host_path = resolved.host_path;
    return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> DosPathDirectories(std::string_view path_value) {
  std::vector<std::string> directories;
  ForEachPathPart(path_value, [&](std::string_view part, bool host) {
    if (!host) directories.emplace_back(part);
  });
  return directories;
}

std::string HostPathList(std::string_view path_value) {
  std::string list;
  ForEachPathPart(path_value, [&](std::string_view part, bool host) {
    if (!host) return;
    if (!list.empty()) list += ':';
    list += part;
  });
  return list;
}

Command::Kind ClassifyFile(const std::string& host_path, std::string_view extension) {
  const bool batch = UpperDos(extension) == "BAT";
  struct stat info {};
  if (!IsRegularFile(host_path, &info))
    return batch ? Command::Kind::kBatch : Command::Kind::kNotFound;
  char head[4] = {};
  ssize_t got = 0;
  int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    got = ::read(fd, head, sizeof head);
    ::close(fd);
  }
  bool elf = got == 4 && head[0] == '\x7f' && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
  bool script = got >= 2 && head[0] == '#' && head[1] == '!';
  // A DOS batch file never begins "#!" (nor with an ELF header): a .BAT that
  // does is a host script, written for the shell, and runs as one.
  if (!elf && !script) return batch ? Command::Kind::kBatch : Command::Kind::kDosProgram;
  return HasRunBit(info) ? Command::Kind::kHostProgram : Command::Kind::kNotExecutable;
}

std::string FindOnHostPath(std::string_view name, std::string_view path_list) {
  if (name.empty() || name.find('/') != std::string_view::npos) return {};
  std::string spellings[2] = {std::string(name), LowerDos(name)};
  for (int s = 0; s < 2; ++s) {
    if (s == 1 && spellings[1] == spellings[0]) break;
    size_t start = 0;
    for (;;) {
      size_t end = path_list.find(':', start);
      std::string_view dir =
          path_list.substr(start, end == std::string_view::npos ? end : end - start);
      std::string candidate =
          (dir.empty() ? std::string(".") : std::string(dir)) + "/" + spellings[s];
      struct stat info {};
      if (IsRegularFile(candidate, &info) && HasRunBit(info)) return candidate;
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }
  return {};
}

Command FindCommand(std::string_view word, std::string_view path_value) {
  Command command;
  command.dos_path = std::string(word);
  if (word.empty()) return command;
  if (FindOnDrive(word, &command)) return command;

  bool bare = word.find_first_of("\\:/") == std::string_view::npos;
  // A host program named by its path needs no DOS extension: so a batch
  // file reaches the host's find as /usr/bin/find, whatever FIND names.
  ResolvedPath resolved;
  if (!bare && ExtensionOf(word).empty() && ResolveDosPath(word, &resolved) == DosError::kNone &&
      resolved.exists) {
    Command::Kind kind = ClassifyFile(resolved.host_path, "");
    if (kind == Command::Kind::kHostProgram || kind == Command::Kind::kNotExecutable) {
      command.kind = kind;
      command.dos_path = resolved.dos_path;
      command.host_path = resolved.host_path;
      return command;
    }
  }
  if (bare) {
    for (std::string& folder : DosPathDirectories(path_value)) {
      if (folder.back() != '\\' && folder.back() != ':') folder += '\\';
      if (FindOnDrive(folder + std::string(word), &command)) return command;
    }
    // Without PATH, the search list execvp uses.
    const char* path = std::getenv("PATH");
    std::string found = FindOnHostPath(word, path != nullptr ? path : "/bin:/usr/bin");
    if (!found.empty()) {
      command.kind = Command::Kind::kHostProgram;
      command.host_path = found;
    }
  }
  return command;
}
