// From an expanded batch line to the commands it runs: pipe stages, each
// with its redirections taken out, and the command word of a stage.
//
// "a | b" runs a with its output going into b. "> file" sends a command's
// output to the file (made anew), ">> file" adds it at the end, "< file"
// gives the file as its input; the blanks after the sign are skipped and the
// file name runs to the next blank or sign. Between double quotes the signs
// are plain text, so IF "%1"==">" still compares. When a kind is given more
// than once, the last one counts, as on DOS.
#ifndef QX_SHELL_LINE_PARSER_H
#define QX_SHELL_LINE_PARSER_H

#include <string>
#include <string_view>
#include <vector>

struct Redirection {
  enum class Kind { kInput, kOutput, kAppend };
  Kind kind = Kind::kOutput;
  std::string target;  // a DOS path, or NUL / CON
  bool operator==(const Redirection&) const = default;
};

/// One command of a line: its text without the redirections, and where its
/// input and output go.
struct CommandStage {
  std::string text;           // "ECHO done", blanks before a taken-out sign dropped
  std::string input;          // "" when none: the console, or the pipe before it
  Redirection output;         // target "" when none
  bool operator==(const CommandStage&) const = default;
};

struct ParsedLine {
  std::vector<CommandStage> stages;  // one, or more for a pipe
  std::string error;                 // "" when the line is well formed
};

/// Splits `line` into its pipe stages and redirections. Errors: a sign with
/// no file name after it, and an empty stage of a pipe ("a |", "| b"); both
/// are "Syntax error" on DOS, and nothing of such a line runs.
ParsedLine ParseCommandLine(std::string_view line);

/// A command's word and its tail, the way DOS reads them: the word runs to a
/// blank, or to a sign that cannot belong to a command name ("CD\", "CD..",
/// "DIR/W", "ECHO."), which then starts the tail; a blank after the word is
/// not part of the tail.
struct CommandWord {
  std::string_view word;
  std::string_view tail;
  bool joined = false;  // the tail starts right after the word, with no blank
};

/// The word of `text` (leading blanks skipped). `internal` says whether a
/// word ended by a sign names an internal command: only those are split at
/// the sign, so "C:\TOOLS\SHOW" stays whole.
CommandWord SplitCommandWord(std::string_view text, bool (*internal)(std::string_view word));

/// Blanks and tabs.
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
std::string_view TrimBlanks(std::string_view text);

/// The signs DOS takes as blanks between the words of a command: blanks,
/// tabs, "=", "," and ";".
inline bool IsSeparator(char c) { return IsBlank(c) || c == '=' || c == ',' || c == ';'; }
std::string_view SkipSeparators(std::string_view text);

/// The longest label DOS tells apart: labels are compared on their first 8
/// characters.
inline constexpr size_t kLabelLength = 8;

/// The label that GOTO's `text` names: its first word after separators,
/// ended by a separator and cut to kLabelLength ("=start, x" is "start").
std::string_view LabelWord(std::string_view text);

/// The words of `text`, parted by runs of the characters `parts` is true for.
std::vector<std::string> SplitWords(std::string_view text, bool (*parts)(char c));

/// A batch file's arguments, the way DOS splits them: at every separator,
/// quotes or not (CALL X a=b,c gives "a", "b" and "c"; "x=y" gives "\"x" and
/// "y\"").
std::vector<std::string> SplitArguments(std::string_view tail);

#endif  // QX_SHELL_LINE_PARSER_H
