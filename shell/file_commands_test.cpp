// The file commands and redirections on a real temporary drive C:, run as
// batch lines on the fake host (whose programs print what they are told).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/fake_shell_host.h"
#include "shell/messages.h"
#include "tests/support/temp_drive.h"
#include "tests/support/test_support.h"

namespace {

struct FileCase {
  const char* name;
  std::map<std::string, std::string> files;  // before; a name ending in "/" is a folder
  std::vector<std::string> lines;            // after "@ECHO OFF"
  std::string output;
  std::map<std::string, std::string> after;  // every file and folder at the end
  std::vector<std::string> read_only = {};
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

// Runs batch lines, after "@ECHO OFF", on the fake host.
void RunBatchLines(FakeHost* host, std::vector<std::string> lines) {
  lines.insert(lines.begin(), "@ECHO OFF");
  Interpreter interpreter(host);
  interpreter.RunLines(std::make_unique<ListReader>(std::move(lines)), {"T"});
}

class ShellFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(ShellFiles, Run) {
  const FileCase& c = GetParam();
  TempDrive drive;
  ASSERT_EQ(drive.init(), DosError::kNone);
  drive.WriteTree(c.files);
  // A read-only folder keeps its search bit, so that it can still be read.
  for (const std::string& name : c.read_only)
    ::chmod(drive.Host(name).c_str(), name.back() == '/' ? 0555 : 0444);
  FakeHost host;
  host.AddCommand("SHOW", Command::Kind::kHostProgram);
  host.AddCommand("SHOUT", Command::Kind::kHostProgram);
  host.AddCommand("OLD", Command::Kind::kDosProgram);
  host.dos_runs = true;
  host.prints["C:\\TOOLS\\OLD.EXE"] = "old\r\n";
  host.shouts.insert("C:\\TOOLS\\OLD.EXE");
  host.prints["C:\\TOOLS\\SHOW.EXE"] = "hi\n";
  host.shouts.insert("C:\\TOOLS\\SHOUT.EXE");
  host.keys = {'n'};  // for DEL's question
  std::vector<std::string> lines = {"@ECHO OFF"};
  lines.insert(lines.end(), c.lines.begin(), c.lines.end());
  Interpreter interpreter(&host);
  interpreter.RunLines(std::make_unique<ListReader>(lines), {"T"});
  for (const std::string& name : c.read_only)
    ::chmod(drive.Host(name).c_str(), name.back() == '/' ? 0755 : 0644);
  EXPECT_EQ(host.output, c.output);
  EXPECT_EQ(Tree(drive.path()), c.after);
}

const std::string kAll(kDeleteAllPrompt);

INSTANTIATE_TEST_SUITE_P(
    Shell, ShellFiles,
    ::testing::Values(
        FileCase{"RedirectionsToFilesGetDosLineEnds",
                 {{"END.TXT", "old\r\n\x1a"}},
                 {"ECHO done>LOG.TXT", "echo two >> log.txt", "TYPE LOG.TXT", "SHOUT < LOG.TXT",
                  "SHOW > OUT.TXT", "SHOW >> OUT.TXT", "ECHO new>>END.TXT", "ECHO gone > NUL"},
                 "done\r\ntwo\r\nDONE\r\nTWO\r\n",
                 {{"END.TXT", "old\r\nnew\r\n"},
                  {"LOG.TXT", "done\r\ntwo\r\n"},
                  {"OUT.TXT", "hi\nhi\n"}}},
        FileCase{"ARedirectionThatCannotOpenSkipsTheCommand",
                 {{"RO.TXT", "keep"}, {"SUB/", ""}},
                 {"ECHO x > NODIR\\F.TXT", "SHOUT < NOPE.TXT", "ECHO x > RO.TXT", "SHOW > SUB",
                  "SHOW < SUB", "ECHO next"},
                 "Path not found\nFile not found\nAccess denied\nAccess denied\nFile not found\n"
                 "next\n",
                 {{"RO.TXT", "keep"}, {"SUB/", ""}},
                 {"RO.TXT"}},
        FileCase{"DosProgramsAreRedirectedAndPipedThroughFiles",
                 {{"IN.TXT", "abc\r\n"}, {"LOG.TXT", "one\r\n\x1a"}},
                 {"OLD > OUT.TXT", "CALL OLD < IN.TXT >> LOG.TXT", "TYPE IN.TXT | OLD | OLD",
                  "SHOW | OLD > PIPE.TXT", "OLD > NUL", "OLD < IN.TXT | SHOUT", "ECHO next"},
                 "old\r\nOLD\r\nABC\r\nOLD\r\nABC\r\nnext\n",
                 {{"IN.TXT", "abc\r\n"},
                  {"LOG.TXT", "one\r\nold\r\nABC\r\n"},
                  {"OUT.TXT", "old\r\n"},
                  {"PIPE.TXT", "old\r\nHI\n"}}},
        FileCase{"AnInstallerAsksWithChoiceAndCopies",
                 {{"SETUP/TOOL.EXE", "tool"}, {"EMPTY.TXT", ""}},
                 {"ECHO y| CHOICE /C:YN Install the tools", "IF ERRORLEVEL=2 GOTO no",
                  "MD \\installation", "COPY SETUP\\TOOL.EXE \\installation > NUL",
                  "IF EXIST \\installation\\TOOL.EXE ECHO installed",
                  "CHOICE /C:YN /T:N,1 Again < EMPTY.TXT", "IF ERRORLEVEL=2 GOTO no",
                  "ECHO never", ":no", "ECHO done"},
                 "Install the tools [Y,N]?Y\ninstalled\nAgain [Y,N]?N\ndone\n",
                 {{"SETUP/", ""}, {"SETUP/TOOL.EXE", "tool"}, {"EMPTY.TXT", ""},
                  {"installa/", ""}, {"installa/TOOL.EXE", "tool"}}},
        FileCase{"FindAndSortTheDosWay",
                 {{"A.TXT", "apple\r\nBanana\r\ncherry pie\r\n\x1ahidden\r\n"},
                  {"B.TXT", "none here\r\n"}},
                 {"FIND \"an\" A.TXT", "IF ERRORLEVEL 1 ECHO never",
                  "FIND /I /N \"AN\" A.TXT B.TXT", "FIND /C \"e\" A.TXT", "FIND /V \"e\" < A.TXT",
                  "TYPE A.TXT | FIND /C \"p\"", "FIND \"zz\" B.TXT > NUL",
                  "IF ERRORLEVEL 1 ECHO not found", "FIND \"x\" NONE.TXT",
                  "IF ERRORLEVEL 2 ECHO error", "FIND x A.TXT", "FIND /X \"a\" A.TXT",
                  "IF ERRORLEVEL 2 ECHO bad switch", "SORT < A.TXT", "SORT /R A.TXT",
                  "SORT /+2 < A.TXT", "SORT /Q"},
                 "\n---------- A.TXT\nBanana\n"
                 "\n---------- A.TXT\n[2]Banana\n\n---------- B.TXT\n"
                 "---------- A.TXT: 2\nBanana\n2\nnot found\nFile not found - NONE.TXT\nerror\n"
                 "FIND: Parameter format not correct\nFIND: Invalid switch\nbad switch\n"
                 "apple\nBanana\ncherry pie\ncherry pie\nBanana\napple\nBanana\ncherry pie\napple\n"
                 "Invalid switch\n",
                 {{"A.TXT", "apple\r\nBanana\r\ncherry pie\r\n\x1ahidden\r\n"},
                  {"B.TXT", "none here\r\n"}}},
        FileCase{"TypeStopsAtCtrlZ",
                 {{"A.TXT", "one\r\ntwo\x1ahidden"}},
                 {"TYPE A.TXT", "TYPE", "TYPE NOPE.TXT", "TYPE *.TXT"},
                 "one\r\ntwo" + std::string(kRequiredParameterMissing) +
                     "\nFile not found - NOPE.TXT\nFile not found - *.TXT\n",
                 {{"A.TXT", "one\r\ntwo\x1ahidden"}}},
        FileCase{"CopyIsBinaryAndJoinsAsText",
                 {{"A.TXT", "a\x1a" "after"}, {"B.TXT", "b\r\n"}, {"SUB/", ""}},
                 {"COPY A.TXT C.TXT", "COPY A.TXT+B.TXT J.TXT", "COPY /B A.TXT + B.TXT K.TXT",
                  "COPY /A A.TXT T.TXT", "COPY A.TXT SUB", "COPY NOPE.TXT X.TXT", "COPY",
                  "COPY A.TXT A.TXT", "COPY SUB\\A.TXT", "COPY A.TXT+B.TXT SUB > NUL"},
                 "        1 file(s) copied\nA.TXT\nB.TXT\n        1 file(s) copied\nA.TXT\nB.TXT\n"
                 "        1 file(s) copied\n        1 file(s) copied\n        1 file(s) copied\n"
                 "File not found - NOPE.TXT\n" + std::string(kRequiredParameterMissing) + "\n" +
                     std::string(kCopiedOntoItself) + "\n        0 file(s) copied\n" +
                     "        1 file(s) copied\n",
                 {{"A.TXT", "a\x1a" "after"},
                  {"B.TXT", "b\r\n"},
                  {"C.TXT", "a\x1a" "after"},
                  {"J.TXT", "ab\r\n"},
                  {"K.TXT", "a\x1a" "afterb\r\n"},
                  {"T.TXT", "a"},
                  {"SUB/", ""},
                  {"SUB/A.TXT", "ab\r\n"}}},
        FileCase{"CopyAndTypeOnTheDevices",
                 {{"A.TXT", "a\r\n"}, {"SUB/", ""}},
                 {"COPY A.TXT NUL", "COPY A.TXT CON > NUL", "copy a.txt sub\\nul:",
                  "COPY NUL E.TXT > NUL", "TYPE NUL"},
                 "        1 file(s) copied\na\r\n        1 file(s) copied\n",
                 {{"A.TXT", "a\r\n"}, {"E.TXT", ""}, {"SUB/", ""}}},
        FileCase{"CopyWildcardsToAFolderAPatternOrOneFile",
                 {{"A.TXT", "a"}, {"B.TXT", "b"}, {"C.DAT", "c"}, {"SUB/", ""}},
                 {"COPY *.TXT SUB > NUL", "COPY *.TXT *.BAK > NUL", "COPY *.TXT ALL.LOG > NUL",
                  "copy sub\\*.* > nul"},
                 "",
                 {{"A.TXT", "a"},
                  {"B.TXT", "b"},
                  {"C.DAT", "c"},
                  {"A.BAK", "a"},
                  {"B.BAK", "b"},
                  {"ALL.LOG", "ab"},
                  {"SUB/", ""},
                  {"SUB/A.TXT", "a"},
                  {"SUB/B.TXT", "b"}}},
        FileCase{"DelWildcardsRefusesReadOnly",
                 {{"A.TXT", "a"}, {"B.TXT", "b"}, {"RO.TXT", "r"}, {"K.DAT", "k"}, {"SUB/", ""},
                  {"SUB/S.TXT", "s"}},
                 {"DEL *.TXT", "ERASE NOPE.*", "DEL", "DEL SUB", "ECHO y | DEL SUB\\*.*", "DEL /P K.DAT"},
                 "Access denied\nFile not found\n" + std::string(kRequiredParameterMissing) +
                     "\n" + kAll + "N\n" + kAll + "Y\nInvalid switch - /P\n",
                 {{"K.DAT", "k"}, {"RO.TXT", "r"}, {"SUB/", ""}},
                 {"RO.TXT"}},
        // A folder without its owner-write bit takes no change: no file made,
        // replaced or removed in it, no folder made or removed.
        FileCase{"ReadOnlyFolderCopyInto", {{"A.TXT", "a"}, {"RO/", ""}}, {"COPY A.TXT RO"},
                 "Access denied\n        0 file(s) copied\n",
                 {{"A.TXT", "a"}, {"RO/", ""}}, {"RO/"}},
        FileCase{"ReadOnlyFolderCopyOver", {{"A.TXT", "a"}, {"RO/", ""}, {"RO/OLD.TXT", "o"}},
                 {"COPY A.TXT RO\\OLD.TXT"}, "Access denied\n        0 file(s) copied\n",
                 {{"A.TXT", "a"}, {"RO/", ""}, {"RO/OLD.TXT", "o"}}, {"RO/"}},
        FileCase{"ReadOnlyFolderMd", {{"RO/", ""}}, {"MD RO\\NEW"},
                 std::string(kCannotMakeDirectory) + "\n", {{"RO/", ""}}, {"RO/"}},
        FileCase{"ReadOnlyFolderRd", {{"RO/", ""}, {"RO/SUB/", ""}}, {"RD RO\\SUB"},
                 std::string(kCannotRemoveDirectory) + "\n", {{"RO/", ""}, {"RO/SUB/", ""}},
                 {"RO/"}},
        FileCase{"ReadOnlyFolderRedirectionMakingAFile", {{"RO/", ""}}, {"ECHO x > RO\\NEW.TXT"},
                 std::string(kFileCreationError) + "\n", {{"RO/", ""}}, {"RO/"}},
        FileCase{"ReadOnlyFolderDelOneFile", {{"RO/", ""}, {"RO/OLD.TXT", "o"}},
                 {"DEL RO\\OLD.TXT"}, "Access denied\n", {{"RO/", ""}, {"RO/OLD.TXT", "o"}},
                 {"RO/"}},
        FileCase{"ReadOnlyFolderDelWildcard", {{"RO/", ""}, {"RO/A.TXT", "a"}, {"RO/B.TXT", "b"}},
                 {"DEL RO\\*.TXT"}, "Access denied\n",
                 {{"RO/", ""}, {"RO/A.TXT", "a"}, {"RO/B.TXT", "b"}}, {"RO/"}},
        FileCase{"ReadOnlyFolderRen", {{"RO/", ""}, {"RO/OLD.TXT", "o"}},
                 {"REN RO\\OLD.TXT NEW.TXT"}, std::string(kDuplicateFileName) + "\n",
                 {{"RO/", ""}, {"RO/OLD.TXT", "o"}}, {"RO/"}},
        FileCase{"RenameWildcardsTheDosWay",
                 {{"A.TXT", "a"}, {"B.TXT", "b"}, {"LONG.TXT", "l"}, {"TAKEN.DAT", "t"}},
                 {"REN *.TXT *.BAK", "RENAME LONG.BAK ??X.*", "REN A.BAK TAKEN.DAT",
                  "REN NOPE.TXT X.TXT", "REN A.BAK", "REN A.BAK SUB\\A.BAK"},
                 std::string(kDuplicateFileName) + "\n" + std::string(kDuplicateFileName) + "\n" +
                     std::string(kRequiredParameterMissing) + "\n" + std::string(kInvalidParameter) + "\n",
                 {{"A.BAK", "a"}, {"B.BAK", "b"}, {"LOX.BAK", "l"}, {"TAKEN.DAT", "t"}}},
        FileCase{"FoldersAndTheCurrentDirectory",
                 {{"OLD/", ""}, {"FULL/", ""}, {"FULL/F.TXT", "f"}},
                 {"MD NEW", "MKDIR NEW", "MD", "CD", "CD NEW", "CD", "MD DEEP", "CD..", "cd\\new\\deep",
                  "CD", "CD \\", "CD NOPE", "RD OLD", "RMDIR FULL", "RD NEW", "RD NOPE", "CD"},
                 std::string(kCannotMakeDirectory) + "\n" + std::string(kRequiredParameterMissing) +
                     "\nC:\\\nC:\\NEW\nC:\\NEW\\DEEP\n" + std::string(kInvalidDirectory) + "\n" +
                     std::string(kCannotRemoveDirectory) + "\n" +
                     std::string(kCannotRemoveDirectory) + "\n" +
                     std::string(kCannotRemoveDirectory) + "\nC:\\\n",
                 {{"FULL/", ""}, {"FULL/F.TXT", "f"}, {"NEW/", ""}, {"NEW/DEEP/", ""}}},
        FileCase{"IfExistAndForOverWildcardsInDosNameOrder",
                 {{"b.txt", "b"}, {"A.TXT", "a"}, {"verylongname.txt", "v"}, {".hidden.txt", "h"},
                  {"SUB/", ""}, {"SUB/X.TXT", "x"}},
                 {"IF EXIST *.TXT ECHO some", "IF NOT EXIST *.DAT ECHO none",
                  "IF EXIST SUB ECHO folder", "IF EXIST SUB\\NUL ECHO folder by NUL",
                  "IF EXIST nope\\NUL ECHO never", "FOR %%f IN (*.TXT sub\\*.txt) DO ECHO %%f",
                  "FOR %%f IN (*.TXT) DO ECHO %%f>>LIST"},
                 "some\nnone\nfolder by NUL\nA.TXT\nB.TXT\nVERYLO~1.TXT\nsub\\X.TXT\n",
                 {{"A.TXT", "a"},
                  {"b.txt", "b"},
                  {"verylongname.txt", "v"},
                  {".hidden.txt", "h"},
                  {"LIST", "A.TXT\r\nB.TXT\r\nVERYLO~1.TXT\r\n"},
                  {"SUB/", ""},
                  {"SUB/X.TXT", "x"}}},
        FileCase{"PathsSplitAtEitherSeparator",
                 {{"SUB/", ""}, {"SUB/X.TXT", "x"}},
                 {"IF EXIST SUB/X.TXT ECHO slash", "FOR %%f IN (SUB/*.TXT) DO ECHO %%f"},
                 "slash\nSUB/X.TXT\n",
                 {{"SUB/", ""}, {"SUB/X.TXT", "x"}}},
        FileCase{"DirBareAndWide",
                 {{"B.TXT", "bb"}, {"A.TXT", "a"}, {"SUB/", ""}, {"SUB/X.TXT", "x"}},
                 {"DIR /B", "DIR /B *.TXT", "DIR SUB /B", "DIR /B NOPE.*", "DIR /X"},
                 "A.TXT\nB.TXT\nSUB\nA.TXT\nB.TXT\nX.TXT\nFile not found\nInvalid switch - /X\n",
                 {{"A.TXT", "a"}, {"B.TXT", "bb"}, {"SUB/", ""}, {"SUB/X.TXT", "x"}}}),
    [](const ::testing::TestParamInfo<FileCase>& param) { return std::string(param.param.name); });

// A new file that COPY makes from one file has that file's mode, as cp
// gives it, so a copied program still runs; but never read-only, as on DOS.
// A join gets the usual mode.
TEST(ShellCopy, ANewCopyKeepsTheSourcesMode) {
  TempDrive drive;
  drive.WriteMode("TOOL", "#!/bin/sh\n", 0750);
  drive.WriteMode("LOCKED.TXT", "locked", 0444);
  drive.Write("A.TXT", "a");
  const mode_t old_umask = ::umask(022);
  FakeHost host;
  RunBatchLines(&host, {"COPY TOOL RUN > NUL", "COPY LOCKED.TXT OPEN.TXT > NUL",
                        "COPY A.TXT+TOOL BOTH > NUL"});
  ::umask(old_umask);
  EXPECT_EQ(host.output, "");
  struct Want {
    const char* name;
    mode_t mode;
  } wants[] = {{"RUN", 0750}, {"OPEN.TXT", 0644}, {"BOTH", 0644}};
  for (const Want& want : wants) {
    struct stat info {};
    ASSERT_EQ(::stat(drive.Host(want.name).c_str(), &info), 0) << want.name;
    EXPECT_EQ(info.st_mode & 07777, want.mode) << want.name;
  }
}

// MORE shows its text a screen at a time on the console, 24 rows and then
// "-- More --" until a key (a line of over 80 characters takes two rows);
// without keys left it stops. Into a file it pages nothing.
TEST(ShellMore, PagesOnTheConsoleOnly) {
  TempDrive drive;
  std::string text, shown;
  for (int i = 1; i <= 30; ++i) {
    std::string line = i == 3 ? std::string(81, 'x') : std::to_string(i);
    text += line + "\r\n";
    shown += (i == 24 ? "-- More --\n" : "") + line + "\n";
  }
  drive.Write("BIG.TXT", text);
  FakeHost host;
  host.keys = {' '};
  RunBatchLines(&host, {"TYPE BIG.TXT | MORE", "MORE BIG.TXT > PAGE.TXT",
                        "MORE < BIG.TXT", "MORE NONE.TXT"});
  std::string first_screen = shown.substr(0, shown.find("-- More --"));
  EXPECT_EQ(host.output, shown + first_screen + "-- More --\nFile not found - NONE.TXT\n");
  EXPECT_EQ(drive.Read("PAGE.TXT"), text);
}

}  // namespace
