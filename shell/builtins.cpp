// The table of internal commands.
#include "shell/builtins.h"

namespace {

constexpr Builtin kBuiltins[] = {
    {"CALL", RunCall},        {"CD", RunChdir},      {"CHDIR", RunChdir},
    {"CLS", RunCls},          {"COPY", RunCopy},     {"DEL", RunDel, false, true},
    {"DIR", RunDir},          {"ECHO", RunEcho},     {"ERASE", RunDel, false, true},
    {"EXIT", RunExit},        {"FOR", RunFor, true}, {"GOTO", RunGoto},
    {"IF", RunIf, true},      {"MD", RunMkdir},      {"MKDIR", RunMkdir},
    {"PAUSE", RunPause},      {"RD", RunRmdir},      {"REM", RunRem, true},
    {"REN", RunRename},       {"RENAME", RunRename}, {"RMDIR", RunRmdir},
    {"SET", RunSet},          {"SHIFT", RunShift},   {"TYPE", RunType},
    {"VER", RunVer},
    {"PATH", RunPath},
    {"PROMPT", RunPrompt},
    {"LH", RunLoadHigh},
    {"LOADHIGH", RunLoadHigh},
    {"BREAK", RunBreak},
    {"VERIFY", RunVerify},
    {"DATE", RunDate, false, true},
    {"TIME", RunTime, false, true},
    {"CTTY", RunCtty},
    {"CHOICE", RunChoice, false, true},
    {"FIND", RunFind, false, true},
    {"SORT", RunSort, false, true},
    {"MORE", RunMore, false, true},
    {"ATTRIB", RunAttrib},
    {"XCOPY", RunXcopy, false, true},
    {"MOVE", RunMove, false, true},
    {"DELTREE", RunDeltree, false, true},
};

}  // namespace

const Builtin* FindBuiltin(std::string_view word) {
  for (const Builtin& builtin : kBuiltins)
    if (EqualsCaseBlind(builtin.name, word)) return &builtin;
  return nullptr;
}

bool IsBuiltin(std::string_view word) { return FindBuiltin(word) != nullptr; }
