// Command lookup on a temporary drive: the .COM, .EXE, .BAT order, the
// directory given or the current one, the host PATH for bare names, and what
// a found file is.
#include "shell/command_lookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tests/support/temp_drive.h"

namespace {

const std::string kScript = "#!/bin/sh\nexit 0\n";

TEST(ShellLookup, OrderAndPlaces) {
  TempDrive drive("WORK");
  ASSERT_EQ(drive.init(), DosError::kNone);
  drive.WriteMode("WORK/A.COM", kScript, 0755);
  drive.WriteMode("WORK/A.EXE", kScript, 0755);
  drive.Write("WORK/A.BAT", "");
  drive.WriteMode("WORK/B.EXE", kScript, 0755);
  drive.Write("WORK/B.BAT", "");
  drive.Write("WORK/C.BAT", "");
  drive.Write("WORK/lower.bat", "");
  drive.Write("WORK/README.TXT", "");
  std::filesystem::create_directories(drive.path() / "WORK/FOLDER.EXE");
  drive.WriteMode("TOOLS/E.EXE", kScript, 0755);
  drive.WriteMode("bin/mytool", kScript, 0755);
  drive.WriteMode("bin/A", kScript, 0755);
  drive.WriteMode("bin/plain", kScript, 0644);
  ScopedEnv path("PATH", drive.Host("bin"));

  using Kind = Command::Kind;
  struct Case {
    const char* word;
    Kind kind;
    std::string dos_path;  // "" for kNotFound
    std::string host_path;
  } cases[] = {
      {"A", Kind::kHostProgram, "C:\\WORK\\A.COM", drive.Host("WORK/A.COM")},  // .COM first
      {"a", Kind::kHostProgram, "C:\\WORK\\A.COM", drive.Host("WORK/A.COM")},  // case-blind
      {"B", Kind::kHostProgram, "C:\\WORK\\B.EXE", drive.Host("WORK/B.EXE")},  // then .EXE
      {"C", Kind::kBatch, "C:\\WORK\\C.BAT", drive.Host("WORK/C.BAT")},        // then .BAT
      {"A.BAT", Kind::kBatch, "C:\\WORK\\A.BAT", drive.Host("WORK/A.BAT")},    // as given
      {"LOWER", Kind::kBatch, "C:\\WORK\\LOWER.BAT", drive.Host("WORK/lower.bat")},
      {"C:\\TOOLS\\E", Kind::kHostProgram, "C:\\TOOLS\\E.EXE", drive.Host("TOOLS/E.EXE")},
      {"..\\TOOLS\\E", Kind::kHostProgram, "C:\\TOOLS\\E.EXE", drive.Host("TOOLS/E.EXE")},
      {"E", Kind::kNotFound, "", ""},           // not in the current directory
      {"README.TXT", Kind::kNotFound, "", ""},  // that extension does not run
      {"README", Kind::kNotFound, "", ""},
      {"FOLDER", Kind::kNotFound, "", ""},  // a folder is no program
      {"Q:\\X", Kind::kNotFound, "", ""},   // a drive that is not mapped
      // Bare names that no drive has: the host PATH, as written, then in
      // lower case; only files with a run bit.
      {"mytool", Kind::kHostProgram, "mytool", drive.Host("bin") + "/mytool"},
      {"MYTOOL", Kind::kHostProgram, "MYTOOL", drive.Host("bin") + "/mytool"},
      {"C:\\WORK\\MYTOOL", Kind::kNotFound, "", ""},
      // A host program by its path needs no extension; a file that is no
      // host program does.
      {"C:\\bin\\mytool", Kind::kHostProgram, "C:\\BIN\\MYTOOL", drive.Host("bin/mytool")},
      {"\\bin/plain", Kind::kNotExecutable, "C:\\BIN\\PLAIN", drive.Host("bin/plain")},
      {"C:\\WORK\\README", Kind::kNotFound, "", ""},
      {"plain", Kind::kNotFound, "", ""},
  };
  for (const Case& c : cases) {
    Command found = FindCommand(c.word);
    EXPECT_EQ(found.kind, c.kind) << c.word;
    if (c.kind == Kind::kNotFound) continue;
    EXPECT_EQ(found.dos_path, c.dos_path) << c.word;
    EXPECT_EQ(std::filesystem::path(found.host_path).lexically_normal(),
              std::filesystem::path(c.host_path).lexically_normal())
        << c.word;
  }
}

TEST(ShellLookup, WhatAFoundFileIs) {
  TempDir dir;
  using Kind = Command::Kind;
  struct Case {
    const char* name;
    std::string bytes;
    mode_t mode;
    Kind kind;
  } cases[] = {
      {"ELF.EXE",
       std::string("\x7f"
                   "ELF\x02\x01\x01",
                   7),
       0755, Kind::kHostProgram},
      {"SCRIPT.COM", kScript, 0700, Kind::kHostProgram},
      {"GROUP.EXE", kScript, 0710, Kind::kHostProgram},  // any run bit
      {"NORUN.EXE", kScript, 0644, Kind::kNotExecutable},
      {"NORUNELF.COM",
       std::string("\x7f"
                   "ELF",
                   4),
       0644, Kind::kNotExecutable},
      {"DOS.EXE", "MZ\x90\x00\x03", 0755, Kind::kDosProgram},
      {"IMAGE.COM", "\xb4\x09\xba\x0d\x01\xcd\x21", 0755, Kind::kDosProgram},
      {"EMPTY.COM", "", 0755, Kind::kDosProgram},
      {"ANY.BAT", "", 0644, Kind::kBatch},
      {"DOS.BAT", "@ECHO OFF\r\nECHO #!\r\n", 0755, Kind::kBatch},
      // A script for the shell under a batch file's name runs as the script
      // it is; without a run bit it is refused, never read as a batch.
      {"BACKUP.BAT", kScript, 0755, Kind::kHostProgram},
      {"NORUN.BAT", kScript, 0644, Kind::kNotExecutable},
  };
  for (const Case& c : cases) {
    dir.Write(c.name, c.bytes);
    std::string host = (dir.path() / c.name).string();
    ::chmod(host.c_str(), c.mode);
    std::string name = c.name;
    EXPECT_EQ(ClassifyFile(host, name.substr(name.find('.') + 1)), c.kind) << c.name;
  }
}

TEST(ShellLookup, HostPathEntries) {
  TempDir dir;
  dir.Write("one/tool", kScript);
  dir.Write("two/tool", kScript);
  ::chmod((dir.path() / "one/tool").c_str(), 0644);
  ::chmod((dir.path() / "two/tool").c_str(), 0755);
  std::string one = (dir.path() / "one").string(), two = (dir.path() / "two").string();
  EXPECT_EQ(FindOnHostPath("tool", one + ":" + two), two + "/tool");  // first with a run bit
  EXPECT_EQ(FindOnHostPath("tool", one), "");
  EXPECT_EQ(FindOnHostPath("two/tool", dir.path().string()), "");  // never a path
}

// A PATH value holds DOS directories and host search lists side by side, as
// a batch file's PATH C:\DOS;%PATH% puts the inherited host PATH after its own.
TEST(ShellLookup, PathValuesPartIntoDosDirectoriesAndHostLists) {
  struct Case {
    std::string value;
    std::vector<std::string> dos;
    std::string host;
  } cases[] = {
      {"C:\\DOS;D:\\;\\BIN;TOOLS;C:", {"C:\\DOS", "D:\\", "\\BIN", "TOOLS", "C:"}, ""},
      {"/usr/local/bin:/usr/bin:/bin", {}, "/usr/local/bin:/usr/bin:/bin"},
      {"C:\\DOS;/usr/bin:/bin; ;;C:\\BIN;/opt/bin", {"C:\\DOS", "C:\\BIN"}, "/usr/bin:/bin:/opt/bin"},
      {"bin:.", {}, "bin:."},  // a host list of relative folders
      {";", {}, ""},
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosPathDirectories(c.value), c.dos) << c.value;
    EXPECT_EQ(HostPathList(c.value), c.host) << c.value;
  }
}

// A bare name: the current directory, then each DOS directory of the PATH
// in turn, then the host PATH; a name with a path never goes searching.
TEST(ShellLookup, TheDosPathComesBeforeTheHostPath) {
  TempDrive drive("WORK");
  ASSERT_EQ(drive.init(), DosError::kNone);
  drive.WriteMode("WORK/HERE.COM", kScript, 0755);
  drive.WriteMode("ONE/HERE.COM", kScript, 0755);
  drive.WriteMode("ONE/TOOL.EXE", kScript, 0755);
  drive.Write("TWO/TOOL.BAT", "");
  drive.Write("TWO/SETUP.BAT", "");
  drive.WriteMode("bin/setup", kScript, 0755);
  drive.WriteMode("bin/hostonly", kScript, 0755);
  ScopedEnv path("PATH", drive.Host("bin"));
  const std::string dos_path = "C:\\ONE;\\TWO\\";
  struct Case {
    const char* word;
    std::string host_path;  // "" when nothing is found
  } cases[] = {
      {"HERE", drive.Host("WORK/HERE.COM")},
      {"TOOL", drive.Host("ONE/TOOL.EXE")},  // the first directory that has it
      {"SETUP", drive.Host("TWO/SETUP.BAT")},
      {"hostonly", drive.Host("bin") + "/hostonly"},
      {"C:\\WORK\\TOOL", ""},
  };
  for (const Case& c : cases) {
    Command found = FindCommand(c.word, dos_path);
    EXPECT_EQ(std::filesystem::path(found.host_path).lexically_normal(),
              std::filesystem::path(c.host_path).lexically_normal())
        << c.word;
  }
  EXPECT_EQ(FindCommand("TOOL").kind, Command::Kind::kNotFound);
}

}  // namespace
