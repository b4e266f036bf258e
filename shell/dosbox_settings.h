// What a run of a DOS program takes from the environment, read once per run:
// which DOSBox (QX_DOSBOX, PATH), the time limit (QX_DOSBOX_TIMEOUT), whether
// there is a display (DISPLAY) and whether the terminal takes UTF-8 (the
// locale).
#ifndef QX_SHELL_DOSBOX_SETTINGS_H
#define QX_SHELL_DOSBOX_SETTINGS_H

#include <string>
#include <string_view>

/// The time limit of a run without a display, unless QX_DOSBOX_TIMEOUT sets one.
inline constexpr int kDefaultDosboxTimeout = 60;

/// Where DOSBox is, from QX_DOSBOX ("none": DOS programs are refused; a name
/// or path: that program) or "dosbox" on `path_list`. `binary` is the host
/// path; empty when there is none, and then `refusal` says why and what to
/// install.
struct DosboxBinary {
  std::string binary;
  std::string refusal;
};
DosboxBinary FindDosbox(const char* qx_dosbox, std::string_view path_list);

/// The time limit in seconds from QX_DOSBOX_TIMEOUT's value (nullptr or "":
/// the default; "0": none). False, with `error` naming the value, for
/// anything but a whole number of seconds.
bool ParseDosboxTimeout(const char* value, int* seconds, std::string* error);

struct DosboxSettings {
  std::string binary;  // the DOSBox to run; "" when `error` says why not
  int timeout = 0;     // seconds, 0: none
  bool headless = true;
  bool utf8 = false;   // the terminal's locale takes UTF-8
  bool colour = false;  // the program's last screen is shown in colour
  bool live = false;    // drawn live in the terminal (shell/dosbox_live.h)
  int live_timeout = 0;  // the time limit of a live run: only one asked for
  std::string view;    // the library that shows DOSBox qx's names
  std::string error;   // why no DOS program can run
};

/// The library preloaded into DOSBox (shell/dosbox_view.cpp): beside the
/// running program (the build folder), else in ../libexec/qx/ from it (an
/// install). "" when neither has it.
std::string FindDosboxView();

/// The settings as the environment stands. Colours when standard output is
/// a terminal and NO_COLOR is unset or empty. Live without a display when
/// standard input and output are a terminal; a live program has the
/// keyboard, so it has a time limit only when QX_DOSBOX_TIMEOUT sets one.
/// With a display the user is there
/// to end the program, so there is a time limit only when QX_DOSBOX_TIMEOUT
/// asks for one.
DosboxSettings ReadDosboxSettings();

#endif  // QX_SHELL_DOSBOX_SETTINGS_H
