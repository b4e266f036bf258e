# Shared helpers for the end-to-end tests: a private tmux server with one
# 80 x 25 window, keys sent with send-keys, the screen read with capture-pane.
# Every wait polls for what it expects, with a generous timeout, never a fixed
# sleep.
#
# Usage in a test script:
#   source "$(dirname "$0")/lib.sh"
#   e2e_setup "$1"            # $1: the build folder; makes $E2E_TMP
#   e2e_start "command ..."   # runs in the window, in $E2E_TMP unless cd'd
#   e2e_wait_for "text"       # until the screen shows it
#   e2e_keys Down Enter       # tmux key names
#   e2e_colour_row 5          # a row's cells as R (black on light grey) or N
#                             # (decoded by e2e_decode.py beside this file)
#   e2e_pass                  # prints PASS and exits 0

set -u

E2E_TIMEOUT=${E2E_TIMEOUT:-30}
# This folder: e2e_decode.py, the decoders of what the terminal is sent,
# stands beside this file.
E2E_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

e2e_fail() {
  echo "FAIL: $*" >&2
  if [ -n "${E2E_SOCKET:-}" ] && tmux -L "$E2E_SOCKET" has-session 2>/dev/null; then
    echo "--- screen ---" >&2
    tmux -L "$E2E_SOCKET" capture-pane -p -t e2e >&2 || true
    echo "--------------" >&2
  fi
  exit 1
}

# Ends the current round's tmux server and removes its socket, which tmux
# leaves behind.
e2e_end_server() {
  if [ -n "${E2E_SOCKET:-}" ]; then
    tmux -L "$E2E_SOCKET" kill-server 2>/dev/null || true
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$E2E_SOCKET"
  fi
}

e2e_cleanup() {
  e2e_end_server
  if [ -n "${E2E_TMP:-}" ] && [ -d "$E2E_TMP" ]; then
    chmod -R u+w "$E2E_TMP" 2>/dev/null || true
    rm -rf "$E2E_TMP"
  fi
}

# The menu's status line, as it stands on row 25 while the menu waits.
E2E_STATUS_LINE="Esc=exit, Arrows=change pgm, Enter=run pgm, PgUp/PgDn=change help page"

# e2e_no_drives: no QX_DRIVE_x of the caller's reaches the programs; the
# test maps the drives it needs itself.
e2e_no_drives() {
  local letter
  for letter in A B C D E F G H I J K L M N O P Q R S T U V W X Y Z; do unset "QX_DRIVE_$letter"; done
}

# e2e_user_drive: a user's machine of the test's own: drive C: is
# $drive ($E2E_TMP/drive, with TOOLS/), the only drive; HOME and
# XDG_DATA_HOME are folders in it and QXPATH is unset, so qx sets its home
# up in $drive/data/qx.
e2e_user_drive() {
  drive="$E2E_TMP/drive"
  mkdir -p "$drive/TOOLS" "$drive/data" "$drive/home"
  e2e_no_drives
  unset QXPATH
  export QX_DRIVE_C="$drive" XDG_DATA_HOME="$drive/data" HOME="$drive/home"
}

# e2e_setup BUILD_DIR: absolute build folder in $E2E_BUILD, a temporary folder
# in $E2E_TMP; e2e_start names the private tmux server in $E2E_SOCKET.
e2e_setup() {
  command -v tmux >/dev/null || e2e_fail "tmux is not installed"
  command -v python3 >/dev/null || e2e_fail "python3 is not installed"
  E2E_BUILD=$(cd "${1:?build folder}" && pwd)
  E2E_TMP=$(mktemp -d /tmp/qxe2e.XXXXXX)
  E2E_SOCKET=""
  E2E_ROUND=0
  trap e2e_cleanup EXIT
}

# e2e_start COMMAND: a new 80 x 25 window running COMMAND through sh; the
# window stays after the command ends so its last screen can be read, and
# $E2E_TMP/status receives the command's exit status. Each call is a round
# with a tmux server of its own: the server of the round before is ended,
# and the new one has a new name, since a server started on the name of one
# that is still going away can fail ("server exited unexpectedly").
e2e_start() {
  e2e_end_server
  E2E_ROUND=$((E2E_ROUND + 1))
  E2E_SOCKET="qxe2e$$-$E2E_ROUND"
  tmux -L "$E2E_SOCKET" -f /dev/null new-session -d -s e2e -x 80 -y 25 \
    -e TERM=xterm-256color -e LANG=C.UTF-8 \
    "cd '$E2E_TMP' && { $1 ; echo \$? > '$E2E_TMP/status'; }; exec sleep 1000000" ||
    e2e_fail "could not start tmux"
  tmux -L "$E2E_SOCKET" set-option -t e2e -g status off >/dev/null
  tmux -L "$E2E_SOCKET" resize-window -t e2e -x 80 -y 25 >/dev/null 2>&1 || true
}

# The screen as text (-N keeps trailing blanks); extra args go to capture-pane.
e2e_screen() { tmux -L "$E2E_SOCKET" capture-pane -p -N -t e2e "$@"; }

# One row (1 to 25) of the screen, 80 characters.
e2e_row() { e2e_screen | sed -n "${1}p"; }

# One character per cell of every row: R where the cell is black on light
# grey (background 7, or reverse video over the default colours), N
# elsewhere. The attributes of capture-pane -e carry over from row to row.
e2e_colours() { e2e_screen -e | python3 "$E2E_LIB_DIR/e2e_decode.py" colours; }

# True when the screen uses any colour (39 and 49, the default colours, are
# none).
e2e_uses_colours() { e2e_screen -e | python3 "$E2E_LIB_DIR/e2e_decode.py" uses-colours; }

# One row (1 to 25) of e2e_colours.
e2e_colour_row() { e2e_colours | sed -n "${1}p"; }

# The text of the first cells of row 1 drawn on a light grey background
# (the highlighted cell).
e2e_highlight() { e2e_screen -e | sed -n 1p | grep -o $'47m[^\e]*' | head -1; }

# e2e_wait_for TEXT [TIMEOUT]: until the screen holds TEXT (fixed string).
e2e_wait_for() {
  local deadline=$((SECONDS + ${2:-$E2E_TIMEOUT}))
  while [ $SECONDS -lt $deadline ]; do
    if e2e_screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  e2e_fail "timed out waiting for: $1"
}

# e2e_wait_gone TEXT [TIMEOUT]: until the screen no longer holds TEXT.
e2e_wait_gone() {
  local deadline=$((SECONDS + ${2:-$E2E_TIMEOUT}))
  while [ $SECONDS -lt $deadline ]; do
    if ! e2e_screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  e2e_fail "timed out waiting for the screen to lose: $1"
}

# e2e_wait_until COMMAND...: until COMMAND succeeds. Only COMMAND runs again
# at each try: a "$(...)" among its arguments is taken once, before the wait,
# so a wait on what the screen shows goes in a function of its own.
e2e_wait_until() {
  local deadline=$((SECONDS + E2E_TIMEOUT))
  while [ $SECONDS -lt $deadline ]; do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  e2e_fail "timed out waiting until: $*"
}

# e2e_wait_exit: until the started command has ended; prints its status.
e2e_wait_exit() {
  e2e_wait_until test -s "$E2E_TMP/status"
  cat "$E2E_TMP/status"
}

# e2e_keys KEY...: tmux key names (Down, Enter, Escape, PageDown, C-c) or text.
e2e_keys() { tmux -L "$E2E_SOCKET" send-keys -t e2e "$@"; }

# e2e_text TEXT: literal text.
e2e_text() { tmux -L "$E2E_SOCKET" send-keys -t e2e -l -- "$1"; }

# e2e_spoil: writes straight to the window's terminal, behind the program's
# back, over its first row, and leaves the cursor near the lower right
# corner, where a redraw that trusted its own idea of the cursor would scroll
# the screen.
e2e_spoil() {
  local tty
  tty=$(tmux -L "$E2E_SOCKET" display-message -p -t e2e '#{pane_tty}')
  printf '\033[HSPOILT\033[25;75H' >"$tty"
  e2e_wait_for SPOILT
}

# e2e_ctrl_l_redraws: the screen kept in E2E_UNSPOILT, spoilt (e2e_spoil),
# and Ctrl-L draws it again as it was, colours too (e2e_redrawn).
e2e_ctrl_l_redraws() {
  E2E_UNSPOILT=$(e2e_screen -e)
  e2e_spoil
  e2e_keys C-l
  e2e_wait_until e2e_redrawn
}
e2e_redrawn() { [ "$(e2e_screen -e)" = "$E2E_UNSPOILT" ]; }

# The pid of the process running in the window's shell (the first child).
e2e_pane_pid() { tmux -L "$E2E_SOCKET" display-message -p -t e2e '#{pane_pid}'; }

# e2e_quiet_form [HOMEDIR]: QX.BAT's quiet form for HOMEDIR (Q:\ unless given),
# as the menu writes it.
e2e_quiet_form() {
  printf '%-78s\r\n' '@ECHO OFF' "${1:-Q:\\}QX_PGM %1 %2 %3"
  for n in $(seq 3 25); do printf '%78s\r\n' ''; done
}

# e2e_counting_program FILE: a host program that adds a line to
# $E2E_TMP/runs each time it runs and says "COUNT ran".
e2e_counting_program() {
  printf '#!/bin/sh\necho ran >> %q\necho "COUNT ran"\n' "$E2E_TMP/runs" > "$1"
  chmod 755 "$1"
}

# e2e_run_to_pause: Enter on the highlighted program and Enter at its
# prompt; waits until the program has run and the batch file pauses.
e2e_run_to_pause() {
  e2e_keys Enter
  e2e_wait_for "Paramenters?"
  e2e_keys Enter
  e2e_wait_for "Press any key to continue . . ."
}

e2e_pass() {
  echo "PASS: $(basename "$0")"
  exit 0
}
