// The batch line parser: pipes, redirections, command words.
#include "shell/line_parser.h"

#include <algorithm>

namespace {

constexpr std::string_view kSyntaxError = "Syntax error";

bool IsSign(char c) { return c == '<' || c == '>' || c == '|'; }

void DropTrailingBlanks(std::string* text) {
  while (!text->empty() && IsBlank(text->back())) text->pop_back();
}

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view SkipSeparators(std::string_view text) {
  while (!text.empty() && IsSeparator(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view LabelWord(std::string_view text) {
  text = SkipSeparators(text);
  size_t end = 0;
  while (end < text.size() && !IsSeparator(text[end])) ++end;
  return text.substr(0, std::min(end, kLabelLength));
}

std::vector<std::string> SplitWords(std::string_view text, bool (*parts)(char c)) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && parts(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !parts(text[i])) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

std::vector<std::string> SplitArguments(std::string_view tail) {
  return SplitWords(tail, IsSeparator);
}

ParsedLine ParseCommandLine(std::string_view line) {
  ParsedLine parsed;
  parsed.stages.emplace_back();
  bool quoted = false;
  // The blanks around a redirection stay where text follows it ("ECHO a >F
  // b" writes "a  b"); at the end of the stage they go with it.
  bool redirected = false;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    CommandStage& stage = parsed.stages.back();
    if (c == '"') quoted = !quoted;
    if (quoted || !IsSign(c)) {
      stage.text.push_back(c);
      ++i;
      continue;
    }
    if (c == '|') {
      if (TrimBlanks(stage.text).empty()) {
        parsed.error = kSyntaxError;
        return parsed;
      }
      DropTrailingBlanks(&stage.text);
      parsed.stages.emplace_back();
      redirected = false;
      ++i;
      continue;
    }
    Redirection::Kind kind = c == '<' ? Redirection::Kind::kInput : Redirection::Kind::kOutput;
    ++i;
    if (c == '>' && i < line.size() && line[i] == '>') {
      kind = Redirection::Kind::kAppend;
      ++i;
    }
    while (i < line.size() && IsBlank(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !IsBlank(line[i]) && !IsSign(line[i])) ++i;
    if (i == start) {
      parsed.error = kSyntaxError;
      return parsed;
    }
    std::string target(line.substr(start, i - start));
    redirected = true;
    if (kind == Redirection::Kind::kInput)
      stage.input = std::move(target);
    else
      stage.output = {kind, std::move(target)};
  }
  if (redirected) DropTrailingBlanks(&parsed.stages.back().text);
  if (parsed.stages.size() > 1 && TrimBlanks(parsed.stages.back().text).empty())
    parsed.error = kSyntaxError;
  return parsed;
}

CommandWord SplitCommandWord(std::string_view text, bool (*internal)(std::string_view word)) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  CommandWord split;
  // "CD\TOOLS", "CD..", "DIR/W", "ECHO.", "TYPE+": the letters before the
  // sign name an internal command, the rest is its tail.
  size_t letters = 0;
  while (letters < end && ((text[letters] >= 'A' && text[letters] <= 'Z') ||
                           (text[letters] >= 'a' && text[letters] <= 'z')))
    ++letters;
  if (letters > 0 && letters < end && std::string_view("\\./+;,=").find(text[letters]) !=
                                          std::string_view::npos &&
      internal != nullptr && internal(text.substr(0, letters))) {
    split.word = text.substr(0, letters);
    split.tail = text.substr(letters);
    split.joined = true;
    return split;
  }
  split.word = text.substr(0, end);
  split.tail = end < text.size() ? text.substr(end + 1) : std::string_view();
  return split;
}
