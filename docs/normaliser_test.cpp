// The normaliser: one line cleaned, whole files rewritten with their counts
// on row 3, and failures that leave the user's text whole.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "docs/doc_format.h"
#include "docs/index.h"
#include "docs/normaliser.h"
#include "docs/progress_row.h"
#include "tests/support/doc_fixture.h"

namespace {

const std::string kBlanks20(20, ' ');

TEST(NormaliseLineTest, CleansInItsOrder) {
  struct Case {
    std::string in, out;
    bool trimmed, tabbed;
  } cases[] = {
      {"a\x01"
       "b\x1F c\x7F\xB0\xFF",
       "a b  c\x7F\xB0\xFF", false, false},
      {"text \x07\x1B", "text", true, false},  // control codes at the end are trimmed too
      {" \x01 \x02", "", true, false},
      {kBlanks20 + "x", "\t\t    x", false, true},
      {"\t        x", "\t        x", false, false},
      {"        \t        x", "\t\t        x", false, true},
      {"x\t", "x\t", false, false},
      {"       x", "       x", false, false},
      {std::string(16, ' '), "", true, false},
      {"         x  ", "\t x", true, true},
      {"", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    Text line = c.in;
    LineChanges changes = NormaliseLine(&line);
    EXPECT_EQ(line, c.out);
    EXPECT_EQ(changes.trimmed, c.trimmed);
    EXPECT_EQ(changes.tabbed, c.tabbed);
    std::string_view view = c.in;
    Text scratch;
    changes = NormaliseView(&view, &scratch);
    EXPECT_EQ(view, c.out);
    EXPECT_EQ(changes.trimmed, c.trimmed);
    EXPECT_EQ(changes.tabbed, c.tabbed);
  }
}

// The view's quick look for control codes, eight bytes a step, against the
// plain cleaning: every byte that matters, at every place of a line.
TEST(NormaliseLineTest, AViewIsCleanedAsACopyIs) {
  const std::string text = "abcdefghijklmnopqrstu";
  for (int byte : {1, 9, 13, 26, 31, 32, 127, 0x81, 0x89, 0x9F, 0xA0, 0xFF}) {
    for (size_t at = 0; at < text.size(); ++at) {
      for (const std::string& lead : {std::string(), std::string(8, ' ')}) {
        std::string in = lead + text;
        in[lead.size() + at] = static_cast<char>(byte);
        SCOPED_TRACE(testing::PrintToString(in));
        Text copy = in;
        LineChanges want = NormaliseLine(&copy);
        std::string_view view = in;
        Text scratch;
        LineChanges got = NormaliseView(&view, &scratch);
        EXPECT_EQ(view, copy);
        EXPECT_EQ(got.trimmed, want.trimmed);
        EXPECT_EQ(got.tabbed, want.tabbed);
      }
    }
  }
}

class NormaliserTest : public DocTest {};

TEST_F(NormaliserTest, RewritesTheFileAndCountsTheLines) {
  const std::string trailer =
      Padded("@@@\\PGMS  A", 1000) + "\r\n" + Padded("@@@\\START 6", 1000) + "\r\n";
  std::string many_in, many_out;
  for (int i = 0; i < 100000; ++i) many_in += "x \r\n", many_out += "x\r\n";
  struct Case {
    const char* name;
    std::string in, out;
    int32_t processed, trimmed, tabbed;  // processed 0: row 3 stays blank
  } cases[] = {
      {"mixed", CrLf({"  \x01", kBlanks20 + "x", "a \t", "tail  "}),
       CrLf({"", "\t\t    x", "a \t", "tail"}), 4, 2, 1},
      {"normalised already", CrLf({"\tx", "", "@@@LIST", "y"}), CrLf({"\tx", "", "@@@LIST", "y"}),
       4, 0, 0},
      {"LF only", "one  \ntwo\n\nthree", "one\r\ntwo\r\n\r\nthree\r\n", 4, 1, 0},
      {"Ctrl-Z ends it", "kept\r\nalso\x1Alost\r\n", "kept\r\nalso\r\n", 2, 0, 0},
      {"NUL dropped", std::string("a\0b\r\n", 5), "ab\r\n", 1, 0, 0},
      {"byte order mark", "\xEF\xBB\xBF@@@A\r\n\xEF\xBB\xBFx\r\n", "@@@A\r\n\xEF\xBB\xBFx\r\n", 2, 0, 0},
      {"byte order mark on the first line kept", "@@@\\PGMS\r\n\xEF\xBB\xBF@@@A\r\n", "@@@A\r\n", 1,
       0, 0},
      {"old trailer and lines after it", "text\r\n" + trailer + "@@@ADDED\r\nadded\r\n",
       "text\r\n@@@ADDED\r\nadded\r\n", 3, 0, 0},
      {"two old trailers", trailer + "a\r\n" + trailer + "b\n", "a\r\nb\r\n", 2, 0, 0},
      {"a names line alone goes, the line after it stays", "@@@\\PGMS\r\nkept\r\n",
       "kept\r\n", 1, 0, 0},
      {"only a trailer", trailer, "", 0, 0, 0},
      {"empty", "", "", 0, 0, 0},
      {"counts past 32,767", many_in, many_out, 100000, 100000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    std::filesystem::remove(dir_.path() / "TOOLS/TOOLS.BAK");
    WriteDoc(c.in);
    NormaliseDocumentation();
    EXPECT_EQ(Doc(), c.out);
    EXPECT_EQ(Backup(), c.in);
    EXPECT_EQ(ToolsFiles(), (std::vector<std::string>{"TOOLS.BAK", "TOOLS.QXD"}));
    EXPECT_FALSE(ChannelIsOpen(kDocChannel));
    EXPECT_FALSE(ChannelIsOpen(kBackupChannel));
    std::string row3 =
        c.processed == 0 ? "" : FormatNumbers(kProgressFormat, {c.processed, c.trimmed, c.tabbed});
    EXPECT_EQ(TheConsole().RowText(3), Padded(row3, 80));
  }
  // The wide counts follow the "%" rule rather than wrapping.
  EXPECT_EQ(TheConsole().RowText(3).substr(0, 46),
            "100000 Lines Processed, %100000 Lines trimmed,");
}

TEST_F(NormaliserTest, OldBackupIsReplaced) {
  dir_.Write("TOOLS/tools.bak", "an older backup\r\n");
  WriteDoc("new  \r\n");
  NormaliseDocumentation();
  EXPECT_EQ(ToolsFiles(), (std::vector<std::string>{"TOOLS.BAK", "TOOLS.QXD"}));
  EXPECT_EQ(Doc(), "new\r\n");
  EXPECT_EQ(Backup(), "new  \r\n");
}

// A failure once the new text is under way (a full disk) or at the backup
// (read-only, so DOS will not replace it) leaves the file and its backup as
// they were and nothing beside them; the run goes on without an index and
// says why as it ends.
TEST_F(NormaliserTest, AFailureLeavesTheUsersTextWholeAndTheMenuComesUp) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "Line " + std::to_string(i) + " of the text.   \r\n";
  const std::string old_backup = "the previous backup\r\n";
  struct Case {
    const char* name;
    bool read_only_backup;
    rlim_t file_size_limit;  // 0: none
    const char* notice;
    bool backup = true;  // a backup from before stands beside the file
  } cases[] = {
      {"disk full while writing", false, 16 * 1024, "Disk full: C:\\TOOLS\\TOOLS.QXD"},
      {"disk full at the trailer", false, 2000 * 20 + 1000, "Disk full: C:\\TOOLS\\TOOLS.QXD"},
      {"backup cannot be replaced", true, 0, "File already exists: C:\\TOOLS\\TOOLS.BAK"},
      // The first build has no backup to speak of.
      {"disk full, no backup yet", false, 16 * 1024, "TOOLS.QXD; it is as it was, and", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    WriteDoc(text);
    std::filesystem::remove(dir_.path() / "TOOLS/TOOLS.BAK");
    if (c.backup) dir_.Write("TOOLS/TOOLS.BAK", old_backup);
    if (c.read_only_backup) chmod((dir_.path() / "TOOLS/TOOLS.BAK").c_str(), 0444);
    // In a child: the file-size limit makes a full disk (writes fail with
    // EFBIG once SIGXFSZ is ignored).
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      if (c.file_size_limit != 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{c.file_size_limit, c.file_size_limit};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      OpenDocumentation();
      bool noticed = EndNotices().size() == 1 &&
                     EndNotices()[0].find(c.notice) != std::string::npos &&
                     (c.backup ? EndNotices()[0].find("are as they were") != std::string::npos
                               : EndNotices()[0].find("TOOLS.BAK") == std::string::npos);
      _exit(Menu.DocAvailable == kTrue && Menu.IndexNames.empty() && noticed &&
                    ChannelIsOpen(kDocChannel)
                ? 0
                : 3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Doc(), text);
    if (c.backup) {
      EXPECT_EQ(Backup(), old_backup);
      EXPECT_EQ(ToolsFiles(), (std::vector<std::string>{"TOOLS.BAK", "TOOLS.QXD"}));
      chmod((dir_.path() / "TOOLS/TOOLS.BAK").c_str(), 0644);
    } else {
      EXPECT_EQ(ToolsFiles(), (std::vector<std::string>{"TOOLS.QXD"}));
    }
  }
}

}  // namespace
