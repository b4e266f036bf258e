// XCOPY, MOVE and DELTREE on a real temporary drive C:, run as batch lines
// on the fake host: what they show, the ERRORLEVEL they leave and the tree
// of files after them. DOSBox's shell has none of them, so the expectations
// are DOS's documented behaviour.
#include "shell/tree_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "shell/messages.h"
#include "tests/support/fake_shell_host.h"
#include "tests/support/temp_drive.h"
#include "tests/support/test_support.h"

namespace {

// Runs batch lines through the real interpreter against temporary host folders standing for DOS
// drives, then compares what was shown, the status left and the files that remain. The
// table-driven part holds a starting tree, commands, keys and expected results in one record, and
// a single parameterized body plays each record on its own drive and fake host. Tests that need
// links, a size limit, two drives or a registered host program build their setup by hand and check
// with the same tree listing. Two tests bypass the interpreter and call the copy, the argument
// splitter and the date parser directly.
struct TreeCase {
  const char* name;
  std::map<std::string, std::string> files;  // before; a name ending in "/" is a folder
  // IF ERRORLEVEL n holds for n and above, so one test gives only a lower bound. "IF NOT
  // ERRORLEVEL 1" pins status 0, and "IF ERRORLEVEL 1 IF NOT ERRORLEVEL 2" pins exactly 1.
  std::vector<std::string> lines;            // after "@ECHO OFF"
  // The whole screen text, prompts and echoed answers included: a key 'n' shows as "N". What a
  // line sends to NUL must not appear here.
  std::string output;
  // Compared whole, so a leftover scratch file fails the case just as a lost file does. Folders
  // have to be listed by themselves here, while in the starting tree "SRC/a.txt" is enough to make
  // SRC. Names keep their host spelling: a.txt here is A.TXT on the screen.
  std::map<std::string, std::string> after;  // every file and folder at the end
  // Cases are filled in by position, so one that needs keys but nothing read-only has to pass {}
  // here to reach the next field.
  std::vector<std::string> read_only = {};   // files and folders made read-only first
  // One queue serves all the lines of a case in order. In the first DELTREE case 'y' answers for
  // TREE, 'n' for X.TMP and 'Y' for Y.TMP; KEEP then finds no key left and stays. After Ctrl-C the
  // two 'y' keys must go unused, which shows that no further question is asked. The type is int so
  // that kKeyCtrlC can stand beside plain characters.
  std::deque<int> keys = {};                 // the keyboard
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TreeCase. Without it a failing case is printed as raw bytes. The suite is given no name
// generator, so its tests are numbered and this text is what tells which case failed.
void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

// Holds no state: the drive, the host and the interpreter are locals of the test body, so no case
// can see what another left behind.
class TreeCommands : public ::testing::TestWithParam<TreeCase> {};

TEST_P(TreeCommands, Run) {
  const TreeCase& c = GetParam();
  TempDrive drive;
  // Asserted rather than expected, since nothing after it means anything without a working drive.
  ASSERT_EQ(drive.init(), DosError::kNone);
  drive.WriteTree(c.files);
  // Comes after the tree is written, because a folder without its write bit would refuse its own
  // files. For files the case tests more than the system does: a POSIX rename needs write
  // permission on the folder, not on the file it replaces, so a target that survives MOVE shows
  // that the command respects the file's own mode.
  for (const std::string& name : c.read_only) ::chmod(drive.Host(name).c_str(), 0555);
  FakeHost host;
  host.keys = c.keys;
  // Keeps the interpreter from echoing the command lines into the output that is compared.
  std::vector<std::string> lines = {"@ECHO OFF"};
  lines.insert(lines.end(), c.lines.begin(), c.lines.end());
  Interpreter interpreter(&host);
  interpreter.RunLines(std::make_unique<ListReader>(lines), {"T"});
  // Gives the write bit back before the checks, so that the entries of a locked folder can be
  // removed again once the case is over.
  for (const std::string& name : c.read_only) ::chmod(drive.Host(name).c_str(), 0755);
  // Both checks are EXPECT, so a failure shows the wrong text and the wrong tree together.
  EXPECT_EQ(host.output, c.output);
  EXPECT_EQ(Tree(drive.path()), c.after);
}

// A tree in which the switches make a difference: /S takes SUB but leaves out EMPTY, /E takes
// both, and .hidden counts as a hidden file that XCOPY passes over. That is why copying SRC with
// /S reports 2 files and not 3.
const std::map<std::string, std::string> kSource = {{"SRC/", ""},       {"SRC/a.txt", "a"},
                                                    {"SRC/SUB/", ""},   {"SRC/SUB/b.dat", "b"},
                                                    {"SRC/EMPTY/", ""}, {"SRC/.hidden", "h"}};

// Takes the tree by value, so kSource itself stays unchanged for the other cases. An entry of
// `more` replaces one of the same name.
std::map<std::string, std::string> With(std::map<std::string, std::string> tree,
                                        const std::map<std::string, std::string>& more) {
  for (const auto& [name, bytes] : more) tree[name] = bytes;
  return tree;
}

// Shown once a command line has been accepted, so refusals such as "Invalid switch" come without
// it, while a copy onto itself is found later and comes after it. As a char array it cannot be
// added to a literal; one side of the first + has to be a std::string.
const char kReading[] = "Reading source file(s)...\n";
// The part of the question after the name, hence the leading space. The accepted key and a newline
// follow it; with no key left only the newline does.
const char kAsk[] =
    " specify a file name\nor directory name on the target\n(F = file, D = directory)?";

// The keys x d f n q y of the asking case run like this. For NEWDIR 'x' is passed over and 'd'
// makes a folder. For ONE.TXT 'f' makes a file, and the key is used up although the question
// itself went to NUL. With /-Y, 'n' keeps DST\A.TXT, 'q' is passed over and 'y' replaces
// DST\B.TXT, so 1 file is counted. GONE finds the queue empty, so nothing is copied and no GONE
// appears in the final tree.
INSTANTIATE_TEST_SUITE_P(
    Shell, TreeCommands,
    ::testing::Values(
        TreeCase{"XcopyTakesFoldersWithSAndEmptyOnesWithE",
                 kSource,
                 {"XCOPY SRC DST\\ /S", "IF NOT ERRORLEVEL 1 ECHO ok",
                  "XCOPY SRC\\ ALL\\NEW\\ /E >NUL", "XCOPY SRC\\*.TXT TOP\\",
                  "XCOPY.EXE SRC\\*.XYZ DST\\", "IF ERRORLEVEL 1 IF NOT ERRORLEVEL 2 ECHO none"},
                 std::string(kReading) +
                     "SRC\\A.TXT\nSRC\\SUB\\B.DAT\n        2 File(s) copied\nok\n" + kReading +
                     "SRC\\A.TXT\n        1 File(s) copied\n" + kReading +
                     "File not found - SRC\\*.XYZ\n        0 File(s) copied\nnone\n",
                 With(kSource, {{"DST/", ""},
                                {"DST/a.txt", "a"},
                                {"DST/SUB/", ""},
                                {"DST/SUB/b.dat", "b"},
                                {"ALL/", ""},
                                {"ALL/NEW/", ""},
                                {"ALL/NEW/a.txt", "a"},
                                {"ALL/NEW/SUB/", ""},
                                {"ALL/NEW/SUB/b.dat", "b"},
                                {"ALL/NEW/EMPTY/", ""},
                                {"TOP/", ""},
                                {"TOP/a.txt", "a"}})},
        TreeCase{"XcopyRefusesWhatItCannotTake",
                 kSource,
                 {"XCOPY SRC SRC\\IN\\ /S", "IF ERRORLEVEL 4 ECHO four", "XCOPY /Q SRC DST\\",
                  "XCOPY", "XCOPY A B C", "XCOPY NONE\\*.* DST\\", "XCOPY SRC DST\\ /D:13-01-93",
                  "XCOPY SRC\\A.TXT SRC"},
                 "Cannot perform a cyclic copy\nfour\nInvalid switch - /Q\n"
                 "Invalid number of parameters\nInvalid number of parameters\n"
                 "Path not found - NONE\\*.*\nInvalid date\n" +
                     std::string(kReading) +
                     "File cannot be copied onto itself\n"
                     "        0 File(s) copied\n",
                 kSource},
        TreeCase{"XcopyAsksFileOrFolderAndBeforeReplacing",
                 {{"SRC/a.txt", "new"},
                  {"SRC/b.txt", "newer"},
                  {"DST/a.txt", "old"},
                  {"DST/b.txt", "older"}},
                 {"XCOPY SRC\\A.TXT NEWDIR", "XCOPY SRC\\A.TXT ONE.TXT > NUL", "XCOPY /-Y SRC DST",
                  "XCOPY SRC\\B.TXT GONE"},
                 std::string("Does NEWDIR") + kAsk + "D\n" + kReading +
                     "SRC\\A.TXT\n        1 File(s) copied\n" + kReading +
                     "Overwrite C:\\DST\\A.TXT (Yes/No/All)?N\n"
                     "Overwrite C:\\DST\\B.TXT (Yes/No/All)?Y\nSRC\\B.TXT\n"
                     "        1 File(s) copied\nDoes GONE" +
                     kAsk + "\n",
                 {{"SRC/", ""},
                  {"SRC/a.txt", "new"},
                  {"SRC/b.txt", "newer"},
                  {"DST/", ""},
                  {"DST/a.txt", "old"},
                  {"DST/b.txt", "newer"},
                  {"NEWDIR/", ""},
                  {"NEWDIR/a.txt", "new"},
                  {"ONE.TXT", "new"}},
                 {},
                 {'x', 'd', 'f', 'n', 'q', 'y'}},
        TreeCase{"XcopyPromptsForEachFileWithP",
                 {{"SRC/a.txt", "a"}, {"SRC/b.txt", "b"}},
                 {"XCOPY /P SRC PICK\\", "XCOPY /P SRC\\A.TXT PICK\\",
                  "IF NOT ERRORLEVEL 1 ECHO none taken, none missing"},
                 std::string(kReading) +
                     "SRC\\A.TXT (Y/N)?N\nSRC\\B.TXT (Y/N)?Y\n"
                     "        1 File(s) copied\n" +
                     kReading +
                     "SRC\\A.TXT (Y/N)?N\n        0 File(s) copied\nnone taken, none missing\n",
                 {{"SRC/", ""},
                  {"SRC/a.txt", "a"},
                  {"SRC/b.txt", "b"},
                  {"PICK/", ""},
                  {"PICK/b.txt", "b"}},
                 {},
                 {'n', 'Y', 'n'}},
        TreeCase{"XcopyLeavesAReadOnlyFileAndSaysSo",
                 {{"SRC/a.txt", "new"}, {"SRC/b.txt", "b"}, {"DST/a.txt", "old"}},
                 {"XCOPY SRC DST\\ /V", "IF ERRORLEVEL 5 ECHO five"},
                 std::string(kReading) + "SRC\\A.TXT\nAccess denied - C:\\DST\\A.TXT\nSRC\\B.TXT\n"
                                         "        1 File(s) copied\nfive\n",
                 {{"SRC/", ""},
                  {"SRC/a.txt", "new"},
                  {"SRC/b.txt", "b"},
                  {"DST/", ""},
                  {"DST/a.txt", "old"},
                  {"DST/b.txt", "b"}},
                 {"DST/a.txt"}},
        TreeCase{"MoveRenamesAndMovesIntoFolders",
                 {{"a.txt", "a"},
                  {"b.txt", "b"},
                  {"c.dat", "c"},
                  {"d.dat", "d"},
                  {"SUB/", ""},
                  {"OLD/x", "x"},
                  {"SUB/d.dat", "old d"}},
                 {"MOVE A.TXT SUB", "MOVE B.TXT NEW.TXT", "MOVE C.DAT,D.DAT SUB",
                  "IF NOT ERRORLEVEL 1 ECHO ok", "MOVE OLD RENAMED", "MOVE NONE.TXT SUB",
                  "IF ERRORLEVEL 1 ECHO failed", "MOVE *.* ONE.TXT", "MOVE A.TXT", "MOVE /Q A B"},
                 "C:\\A.TXT => C:\\SUB\\A.TXT [ok]\nC:\\B.TXT => C:\\NEW.TXT [ok]\n"
                 "C:\\C.DAT => C:\\SUB\\C.DAT [ok]\nC:\\D.DAT => C:\\SUB\\D.DAT [ok]\nok\n"
                 "C:\\OLD => C:\\RENAMED [ok]\nFile not found - NONE.TXT\nfailed\n"
                 "C:\\NEW.TXT => C:\\ONE.TXT [ok]\nRequired parameter missing\n"
                 "Invalid switch - /Q\n",
                 {{"SUB/", ""},
                  {"SUB/a.txt", "a"},
                  {"SUB/c.dat", "c"},
                  {"SUB/d.dat", "d"},
                  {"ONE.TXT", "b"},
                  {"RENAMED/", ""},
                  {"RENAMED/x", "x"}}},
        TreeCase{"MoveKeepsAReadOnlyTargetAndManyFilesFromOne",
                 {{"a.txt", "a"}, {"b.txt", "b"}, {"SUB/a.txt", "kept"}},
                 {"MOVE A.TXT SUB", "IF ERRORLEVEL 1 ECHO failed", "MOVE *.TXT C.TXT"},
                 "C:\\A.TXT => C:\\SUB\\A.TXT [Permission denied]\nfailed\n"
                 "Cannot move multiple files to a single file\n",
                 {{"a.txt", "a"}, {"b.txt", "b"}, {"SUB/", ""}, {"SUB/a.txt", "kept"}},
                 {"SUB/a.txt"}},
        TreeCase{"DeltreeAsksAndTakesEverythingItNames",
                 {{"TREE/.hidden", "h"},
                  {"TREE/IN/deep.txt", "d"},
                  {"x.tmp", "x"},
                  {"y.tmp", "y"},
                  {"KEEP/k", "k"}},
                 {"DELTREE TREE *.TMP", "DELTREE KEEP", "DELTREE /Y NONE", "DELTREE \\", "DELTREE",
                  "DELTREE /Q X"},
                 "Delete directory \"TREE\" and all its subdirectories? [yn] Y\nDeleting TREE...\n"
                 "Delete file \"X.TMP\"? [yn] N\nDelete file \"Y.TMP\"? [yn] Y\n"
                 "Deleting Y.TMP...\nDelete directory \"KEEP\" and all its subdirectories? [yn] \n"
                 "File not found - NONE\n"
                 "Cannot delete \\: the root of a drive is not removed\n"
                 "Required parameter missing\nInvalid switch - /Q\n",
                 {{"x.tmp", "x"}, {"KEEP/", ""}, {"KEEP/k", "k"}},
                 {},
                 {'y', 'n', 'Y'}},
        TreeCase{"DeltreeEndsAtCtrlC",
                 {{"a.tmp", "a"}, {"b.tmp", "b"}, {"c.tmp", "c"}},
                 {"DELTREE *.TMP C.TMP"},
                 "Delete file \"A.TMP\"? [yn] \n",
                 {{"a.tmp", "a"}, {"b.tmp", "b"}, {"c.tmp", "c"}},
                 {},
                 {kKeyCtrlC, 'y', 'y'}},
        TreeCase{"DeltreeLeavesTheCurrentDirectoryAndReadOnlyFolders",
                 {{"HERE/a", "a"}, {"LOCKED/IN/b", "b"}},
                 {"CD HERE", "DELTREE /Y \\HERE", "CD \\", "DELTREE /Y LOCKED"},
                 "Cannot delete \\HERE: it holds the current directory of drive C:\n"
                 "Cannot delete LOCKED: Access denied\n",
                 {{"HERE/", ""},
                  {"HERE/a", "a"},
                  {"LOCKED/", ""},
                  {"LOCKED/IN/", ""},
                  {"LOCKED/IN/b", "b"}},
                 {"LOCKED/IN"}},
        // Batch files written for a DOS in C:\DOS name its programs by
        // path and extension; where no such file is, the built-in runs.
        TreeCase{
            "DosToolsByTheirProgramsNames",
            {{"SRC/a.txt", "apple"}},
            {"C:\\DOS\\XCOPY.EXE SRC DST\\ > NUL", "FIND.EXE /C \"pp\" SRC\\A.TXT",
             "\\UTIL\\MOVE DST\\A.TXT B.TXT", "c:\\dos\\attrib.com B.TXT", "C:\\DOS\\EDIT.COM"},
            "---------- SRC\\A.TXT: 1\nC:\\DST\\A.TXT => C:\\B.TXT [ok]\n"
            "A            C:\\B.TXT\nBad command or file name\n",
            {{"SRC/", ""}, {"SRC/a.txt", "apple"}, {"DST/", ""}, {"B.TXT", "apple"}}},
        // ATTRIB shows A, S, H and R as the platform keeps them (R the
        // owner-write bit, H a host name starting with "."), sets and
        // clears R, goes into folders with /S; a change the host cannot keep
        // is said once, one that already holds (-H -S on a plain file) is not.
        TreeCase{
            "AttribShowsAndSetsWhatThePlatformKeeps",
            {{"a.txt", "a"}, {"b.txt", "b"}, {"SUB/c.txt", "c"}, {".hidden", "h"}},
            {"ATTRIB", "ATTRIB +R A.TXT", "ATTRIB -R -H -S B.TXT", "ATTRIB.EXE /S *.TXT",
             "ATTRIB +H A.TXT", "ATTRIB -R -A A.TXT", "ATTRIB A.TXT", "IF NOT ERRORLEVEL 1 ECHO ok",
             "ATTRIB NONE.TXT", "IF ERRORLEVEL 1 ECHO failed", "ATTRIB /X", "ATTRIB +Q A.TXT"},
            "A            C:\\A.TXT\nA            C:\\B.TXT\nA     H      C:\\HIDDEN~1\n"
            "A      R     C:\\A.TXT\nA            C:\\B.TXT\nA            C:\\SUB\\C.TXT\n" +
                std::string(kAttribOnlyReadOnly) + "\n" + std::string(kAttribOnlyReadOnly) +
                "\nA            C:\\A.TXT\nok\nFile not found - NONE.TXT\nfailed\n"
                "Invalid parameter - /X\nInvalid parameter - +Q\n",
            {{"a.txt", "a"}, {"b.txt", "b"}, {"SUB/", ""}, {"SUB/c.txt", "c"}, {".hidden", "h"}},
            {}}));

// A new copy keeps its source's mode, so a program stays runnable, but is
// never read-only; a full disk leaves no part of a file behind.
TEST(TreeCopy, KeepsTheRunBitAndLeavesNothingHalfWritten) {
  TempDrive drive;
  // Mode 0555 may be read and run but not written by anyone, so the copy has one bit to keep and
  // one to change.
  drive.WriteMode("run", "#!/bin/sh\n", 0555);
  ASSERT_EQ(CopyWholeFile(drive.Host("run"), drive.Host("copy"), true), DosError::kNone);
  struct stat info {};
  ASSERT_EQ(::stat(drive.Host("copy").c_str(), &info), 0);
  // The owner's write bit is added and the rest kept: 0555 | 0200 = 0755. The mask drops the file
  // type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  // A source that does not exist must be reported without creating the target first.
  EXPECT_EQ(CopyWholeFile(drive.Host("none"), drive.Host("other"), false), DosError::kFileNotFound);
  EXPECT_FALSE(std::filesystem::exists(drive.path() / "other"));
  // The two entries are "run" and "copy"; a scratch file left by either call would make it three.
  EXPECT_EQ(Tree(drive.path()).size(), 2u);
}

// A full disk stops XCOPY at the file that did not fit: that file is
// neither half written nor lost where it replaced an old one, no file is
// tried after it, and ERRORLEVEL is 5.
TEST(TreeCopy, AFullDiskStopsXcopyWithNothingHalfWritten) {
  TempDrive drive;
  drive.Write("SRC/a.dat", "small");
  // Only this file is over the limit of 1000 set below. a.dat before it and c.dat after it have 5
  // bytes each, so c.dat would fit and is missing only if XCOPY really stopped.
  drive.Write("SRC/b.dat", std::string(5000, 'b'));
  drive.Write("SRC/c.dat", "after");
  // An old target, to show that a failed replacement leaves the former bytes in place.
  drive.Write("DST/b.dat", "old b");
  FakeHost host;
  Interpreter interpreter(&host);
  int status;
  {
    // The inner block ends the limit as soon as the batch is done, so the checks run without it.
    ScopedFileSizeLimit full(1000);
    // RunLines returns the ERRORLEVEL the batch ends with, so no IF line is needed here.
    status = interpreter.RunLines(
        std::make_unique<ListReader>(std::vector<std::string>{"@ECHO OFF", "XCOPY SRC DST\\"}),
        {"T"});
  }
  EXPECT_EQ(status, 5);
  // The name B.DAT is shown before its copy is tried, so it appears although the copy fails; the
  // count covers only a.dat.
  EXPECT_EQ(host.output,
            "Reading source file(s)...\nSRC\\A.DAT\nSRC\\B.DAT\n"
            "Insufficient disk space - C:\\DST\\B.DAT\n        1 File(s) copied\n");
  std::map<std::string, std::string> after = Tree(drive.path());
  // Uses count() because [] would insert the missing name and spoil the size check below.
  EXPECT_EQ(after.count("DST/c.dat"), 0u);
  EXPECT_EQ(after["DST/a.dat"], "small");
  EXPECT_EQ(after["DST/b.dat"], "old b");
  EXPECT_EQ(after.size(), 7u);  // SRC/ and its three, DST/ and its two: no scratch file
}

// A folder reached through a link is what it really is: DELTREE leaves
// another drive's current directory named by way of a link to that drive,
// and removes a link itself without following it.
TEST(TreeDeltree, ThroughALinkKeepsAnotherDrivesCurrentDirectory) {
  // C: and D: are sibling host folders, so a link in one can lead to the other.
  TempDrive drive({{'C', "c"}, {'D', "d"}}, "c");
  drive.Write("d/SUB/f.txt", "keep");
  drive.Folder("c");
  // A relative link target is resolved from the folder holding the link, so "../d" in c leads to
  // the root of D:.
  std::filesystem::create_directory_symlink("../d", drive.path() / "c/LINK");
  ASSERT_EQ(drive.init(), DosError::kNone);
  FakeHost host;
  Interpreter interpreter(&host);
  // Each drive keeps its own current directory: D: stays in \SUB after the switch back to C:.
  // C:\LINK\SUB is that same folder under another name, so comparing the names alone would not
  // find the clash.
  interpreter.RunLines(std::make_unique<ListReader>(std::vector<std::string>{
                           "@ECHO OFF", "D:", "CD \\SUB", "C:", "DELTREE /Y C:\\LINK\\SUB",
                           "DELTREE /Y LINK"}),
                       {"T"});
  EXPECT_EQ(host.output,
            "Cannot delete C:\\LINK\\SUB: it holds the current directory of drive D:\n"
            "Deleting LINK...\n");
  // The empty c/ shows that the link is gone, and f.txt that its target was not emptied through
  // it.
  EXPECT_EQ(Tree(drive.path()), (std::map<std::string, std::string>{
                                    {"c/", ""}, {"d/", ""}, {"d/SUB/", ""}, {"d/SUB/f.txt", "keep"}}));
}

// A link leading back up the tree is followed once: XCOPY /S never enters
// a folder it is already copying, nor the copy it is making; a destination
// inside the source reached by way of a link is a cyclic copy.
TEST(TreeCopy, XcopyEndsALoopOfLinks) {
  TempDrive drive;
  drive.Write("top.txt", "t");
  drive.Write("LOOP/x.txt", "x");
  // BACK leads to the root of the drive, which holds LOOP, LS and later COPY, so a walk that
  // followed it blindly would not end.
  std::filesystem::create_directory_symlink("..", drive.path() / "LOOP/BACK");
  // A second name for LOOP, which makes LS\IN a destination inside the source although the two
  // paths share no beginning.
  std::filesystem::create_directory_symlink("LOOP", drive.path() / "LS");
  ASSERT_EQ(drive.init(), DosError::kNone);
  FakeHost host;
  Interpreter interpreter(&host);
  // The second command copies x.txt, enters BACK and finds the root. There it takes top.txt but
  // skips LOOP and LS, both the folder already being copied, and COPY, the one being made. That
  // gives 2 files.
  interpreter.RunLines(std::make_unique<ListReader>(std::vector<std::string>{
                           "@ECHO OFF", "XCOPY LOOP LS\\IN\\ /S", "XCOPY LOOP COPY\\ /S"}),
                       {"T"});
  EXPECT_EQ(host.output,
            std::string(kCyclicCopy) + "\nReading source file(s)...\nLOOP\\X.TXT\nLOOP\\BACK\\TOP.TXT\n"
            "        2 File(s) copied\n");
  // The cyclic copy has to be refused without leaving its destination folder behind.
  EXPECT_FALSE(std::filesystem::exists(drive.path() / "LOOP/IN"));
  EXPECT_EQ(Tree(drive.path() / "COPY"),
            (std::map<std::string, std::string>{
                {"x.txt", "x"}, {"BACK/", ""}, {"BACK/top.txt", "t"}}));
}

TEST(TreeArguments, SwitchesAndDates) {
  // The double blank must not yield an empty word, and a "/" ends the word before it even without
  // a blank.
  ToolArguments args = SplitToolArguments("SRC/s/E  dst /-y /D:1-2-93", IsBlank);
  EXPECT_EQ(args.words, (std::vector<std::string>{"SRC", "dst"}));
  // Switches keep their order, their slash and whatever follows the letter, so /D arrives with its
  // date still attached.
  EXPECT_EQ(args.switches, (std::vector<std::string>{"/S", "/E", "/-Y", "/D:1-2-93"}));
  // The refused rows each break one rule: month 13, a year of one digit, no year at all, a year
  // before 1980, and letters in place of numbers.
  struct DateCase {
    const char* text;
    bool valid;
    // The year from 1980 sits above bit 9, the month above bit 5 and the day in the low five bits.
    // For 1-2-93 that is 13, 1 and 2: 6656 + 32 + 2 = 6690. The year 2107 gives 127, the most that
    // seven bits hold, and the last of that year still fits 16 bits.
    uint16_t packed;
  } cases[] = {
      {"1-2-93", true, (13 << 9) | (1 << 5) | 2},
      {"12/31/2107", true, (127 << 9) | (12 << 5) | 31},
      {"01.15.05", true, (25 << 9) | (1 << 5) | 15},
      {"13-1-93", false, 0},
      {"1-2-3", false, 0},
      {"1-2", false, 0},
      {"1-2-1979", false, 0},
      {"a-b-cc", false, 0},
  };
  for (const DateCase& c : cases) {
    uint16_t packed = 0;
    EXPECT_EQ(ParseDosDate(c.text, &packed), c.valid) << c.text;
    // The packed value is compared only for valid dates; what a refused one leaves in it is not
    // part of the test.
    if (c.valid) {
      EXPECT_EQ(packed, c.packed) << c.text;
    }
  }
}

}  // namespace

namespace {

// A game's installer as people wrote them: it asks with CHOICE, copies the
// install disk (drive A:) with XCOPY, tests ERRORLEVEL after each step and
// makes the drivers read-only; then a menu that loops on CHOICE until Quit.
TEST(TreeBatchFiles, AnInstallerAndAMenuRunAsOnDos) {
  TempDrive drive({{'A', "floppy"}, {'C', "disk"}}, "disk");
  ASSERT_EQ(drive.init(), DosError::kNone);
  drive.Write("floppy/game.exe", "MZgame");
  drive.Write("floppy/SOUND/sb.drv", "sb");
  drive.Write("floppy/readme.txt", "Have fun.\r\n");
  // An empty folder, which reaches C: only because the installer gives /E along with /S.
  drive.Folder("floppy/SAVES");
  FakeHost host;
  // 'y' agrees to install and 'n' declines the sound drivers. '2' shows the read-me, 'x' is not on
  // offer and only sounds the bell, '1' starts the game and '3' quits.
  host.keys = {'y', 'n', '2', 'x', '1', '3'};
  // ERRORLEVEL is tested from the highest value down, since IF ERRORLEVEL 2 would also hold for 3.
  // Swapping the two menu tests would send Quit to the read-me.
  const std::vector<std::string> install = {
      "@ECHO OFF",
      "REM INSTALL.BAT - SPACEWAR 2.1 setup",
      "ECHO SPACEWAR 2.1 Setup",
      "CHOICE /C:YN /N Install to C:\\GAMES\\SPACEWAR (Y/N)? ",
      "IF ERRORLEVEL 2 GOTO abort",
      "XCOPY A:\\*.* C:\\GAMES\\SPACEWAR\\ /S /E /V > NUL",
      "IF ERRORLEVEL 5 GOTO diskerr",
      "IF ERRORLEVEL 1 GOTO error",
      "ATTRIB +R C:\\GAMES\\SPACEWAR\\SOUND\\*.DRV",
      "CHOICE /C:YN Install the sound drivers now",
      "IF NOT ERRORLEVEL 2 ECHO Drivers installed.",
      "C:",
      "CD \\GAMES\\SPACEWAR",
      ":menu",
      "ECHO 1. Play  2. Read me  3. Quit",
      "CHOICE /C:123 /N Choose: ",
      "IF ERRORLEVEL 3 GOTO end",
      "IF ERRORLEVEL 2 GOTO readme",
      "ECHO Starting the game",
      "GOTO menu",
      ":readme",
      "TYPE README.TXT | MORE",
      "GOTO menu",
      ":diskerr",
      "ECHO The disk is full.",
      "GOTO end",
      ":error",
      "ECHO Setup failed.",
      "GOTO end",
      ":abort",
      "ECHO Setup cancelled.",
      ":end",
      "ECHO Bye.",
  };
  Interpreter interpreter(&host);
  // The 3 is the last CHOICE's answer; the GOTO and the ECHO after it leave ERRORLEVEL alone.
  EXPECT_EQ(interpreter.RunLines(std::make_unique<ListReader>(install), {"INSTALL"}), 3);
  // "Drivers installed." is missing because 'n' set ERRORLEVEL 2. XCOPY wrote to NUL and a
  // successful ATTRIB says nothing. The \a comes from the refused 'x'.
  EXPECT_EQ(host.output,
            "SPACEWAR 2.1 Setup\nInstall to C:\\GAMES\\SPACEWAR (Y/N)? Y\n"
            "Install the sound drivers now [Y,N]?N\n"
            "1. Play  2. Read me  3. Quit\nChoose: 2\nHave fun.\n"
            "1. Play  2. Read me  3. Quit\nChoose: \a1\nStarting the game\n"
            "1. Play  2. Read me  3. Quit\nChoose: 3\nBye.\n");
  // The copy keeps the CR LF of readme.txt, while the same line passed through TYPE and MORE shows
  // as a plain newline.
  EXPECT_EQ(Tree(drive.path() / "disk"),
            (std::map<std::string, std::string>{{"GAMES/", ""},
                                                {"GAMES/SPACEWAR/", ""},
                                                {"GAMES/SPACEWAR/game.exe", "MZgame"},
                                                {"GAMES/SPACEWAR/readme.txt", "Have fun.\r\n"},
                                                {"GAMES/SPACEWAR/SAVES/", ""},
                                                {"GAMES/SPACEWAR/SOUND/", ""},
                                                {"GAMES/SPACEWAR/SOUND/sb.drv", "sb"}}));
  struct stat info {};
  ASSERT_EQ(::stat(drive.Host("disk/GAMES/SPACEWAR/SOUND/sb.drv").c_str(), &info), 0);
  // DOS's read-only attribute is kept as a cleared owner-write bit, so this is the effect of
  // ATTRIB +R.
  EXPECT_EQ(info.st_mode & S_IWUSR, 0u);
  ::chmod(drive.Host("disk/GAMES/SPACEWAR/SOUND/sb.drv").c_str(), 0644);
}

}  // namespace

// "SORT.EXE" names a file: where the folder holds one of the user's own it
// is what runs, as on DOS; the bare name and a name no file has are DOS's
// own tool.
TEST(TreeBatchFiles, AProgramOfTheToolsNameRunsWhereThereIsOne) {
  TempDrive drive;
  ASSERT_EQ(drive.init(), DosError::kNone);
  drive.Write("a.txt", "b\r\na\r\n");
  FakeHost host;
  // Registers the program with the fake host, which notes each run in `runs` instead of starting
  // anything.
  host.commands["SORT.EXE"] =
      Command{Command::Kind::kHostProgram, "C:\\SORT.EXE", drive.Host("SORT.EXE")};
  Interpreter interpreter(&host);
  // Only the first line matches the registered program. The bare SORT and FIND.EXE, which has no
  // program here, fall to the built-in tools.
  interpreter.RunLines(std::make_unique<ListReader>(std::vector<std::string>{
                           "@ECHO OFF", "SORT.EXE /R A.TXT", "SORT < A.TXT", "FIND.EXE \"a\" A.TXT"}),
                       {"T"});
  // A single run is expected, with the command as typed for its first argument.
  EXPECT_EQ(host.runs, (std::vector<ProgramRun>{{"C:\\SORT.EXE", {"SORT.EXE", "/R", "A.TXT"}}}));
  // Had the built-in taken the first line too, /R would have put an extra "b" and "a" in front of
  // this text.
  EXPECT_EQ(host.output, "a\nb\n\n---------- A.TXT\na\n");
}
