#!/usr/bin/env python3
"""Pseudo-terminal driver for the benchmarks (standard library only, and the
SGR reading of tests/e2e/e2e_decode.py).

Starts a program in an 80 x 25 pseudo-terminal and measures, from outside:

- start-up: from just before the fork to the last byte of the first complete
  frame;
- keys: for each key, the bytes the program writes in answer and the time
  from the key to the last byte of that answer, and the least number of bytes
  that could have produced the same change of screen;
- idle: CPU time and wake-ups (voluntary context switches) over a window with
  the program waiting for a key, and its peak resident memory;
- scale: a program's start-up in the terminal against a command whose output
  goes to a pipe (ls on the same folder), started in turn, from just before
  each exec to the first complete frame and to the end of the command's
  output; and the program's peak resident memory at its first frame.

Frame end. A frame ends when the program has written nothing for QUIET
seconds (0.12 by default). The time of the frame is the arrival time of its
last byte, not the end of the silence, so the silence only has to be longer
than any pause inside one answer (a redraw split over several writes, a
preview command started by the program). For start-up that alone is not
enough: a program may pause while it loads and show a partial screen, so a
start-up frame is complete only when, after such a silence, the emulated
screen holds every text the caller expects (the last program name, a line of
the first program's documentation, ...). Bytes are only read and timestamped
while waiting; the terminal emulation runs during the silence, so it never
delays a timestamp.

The screen. A small VT100/xterm emulator keeps the 80 x 25 cells (character
and colours); what the programs send with TERM=xterm-256color is covered. The
least update for a key is computed from the screens before and after it: for
each row, runs of changed cells, the shortest cursor move to where a run
starts (CSI row;col H, or a shorter relative move, CR, or nothing when the
cursor is already there or the gap is cheaper to rewrite), an SGR only where
the colours change and written at its shortest, each cell's character in
UTF-8, and at the end the cursor put where it is shown. That is a lower bound
no real program can beat by more than a few bytes.

Usage: ptydrive.py --config FILE.json --out RESULT.json, or --self-test.
"""

import codecs
import errno
import fcntl
import json
import os
import select
import signal
import struct
import sys
import termios
import time

# The SGR parameters are read as the end-to-end tests read them.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from e2e_decode import DEFAULT, DIRECT, MISSING, sgr_changes  # noqa: E402

ROWS, COLS = 25, 80
DEFAULT_FG, DEFAULT_BG = 7, 0

# ---------------------------------------------------------------------------
# Terminal emulator

DEC_GRAPHICS = {
    "j": "\u2518", "k": "\u2510", "l": "\u250c", "m": "\u2514", "n": "\u253c",
    "q": "\u2500", "t": "\u251c", "u": "\u2524", "v": "\u2534", "w": "\u252c",
    "x": "\u2502", "a": "\u2592", "`": "\u25c6", "~": "\u00b7", "0": "\u2588",
}


class Pen:
    """The SGR state: colours (None = default) and flags."""

    __slots__ = ("fg", "bg", "bold", "underline", "blink", "reverse")

    def __init__(self):
        self.reset()

    def reset(self):
        self.fg = None
        self.bg = None
        self.bold = False
        self.underline = False
        self.blink = False
        self.reverse = False

    def copy(self):
        p = Pen()
        p.fg, p.bg, p.bold = self.fg, self.bg, self.bold
        p.underline, p.blink, p.reverse = self.underline, self.blink, self.reverse
        return p

    def visible(self):
        """What a cell written with this pen looks like: colours resolved
        (defaults as 7 on 0, reverse applied) and the flags that show."""
        fg = DEFAULT_FG if self.fg is None else self.fg
        bg = DEFAULT_BG if self.bg is None else self.bg
        if self.reverse:
            fg, bg = bg, fg
        return (fg, bg, self.bold, self.underline, self.blink)


BLANK_ATTR = (DEFAULT_FG, DEFAULT_BG, False, False, False)


class Screen:
    def __init__(self, rows=ROWS, cols=COLS):
        self.rows, self.cols = rows, cols
        self.responses = []  # answers to queries, for the caller to send
        self.reset()

    def reset(self):
        self.cells = [[(" ", BLANK_ATTR) for _ in range(self.cols)] for _ in range(self.rows)]
        self.row = self.col = 0
        self.wrap_pending = False
        self.pen = Pen()
        self.top, self.bottom = 0, self.rows - 1
        self.saved = (0, 0, Pen(), False)
        self.cursor_visible = True
        self.app_cursor = False
        self.autowrap = True
        self.g0_graphics = self.g1_graphics = False
        self.shift_out = False
        self.bells = 0
        self.last_char = " "
        self.state = "ground"
        self.seq = ""
        self.decoder = codecs.getincrementaldecoder("utf-8")("replace")

    # -- snapshots -----------------------------------------------------------
    def snapshot(self):
        return {
            "cells": [row[:] for row in self.cells],
            "cursor": (self.row, min(self.col, self.cols - 1)),
            "cursor_visible": self.cursor_visible,
            "pen": self.pen.visible(),
            "wrap_pending": self.wrap_pending,
        }

    def text(self):
        return "\n".join("".join(ch for ch, _ in row) for row in self.cells)

    def has_all(self, needles):
        screen = self.text()
        return all(n in screen for n in needles)

    # -- input ---------------------------------------------------------------
    def feed(self, data):
        for ch in self.decoder.decode(data):
            self._char(ch)

    def _char(self, ch):
        state = self.state
        if state == "ground":
            if ch == "\x1b":
                self.state, self.seq = "esc", ""
            elif ord(ch) < 32 or ch == "\x7f":
                self._control(ch)
            else:
                self._print(ch)
        elif state == "esc":
            self._escape(ch)
        elif state == "csi":
            if "\x40" <= ch <= "\x7e":
                self.state = "ground"
                self._csi(self.seq, ch)
            elif ch == "\x1b":
                self.state, self.seq = "esc", ""
            elif ord(ch) < 32:
                self._control(ch)
            else:
                self.seq += ch
        elif state == "charset":
            graphics = ch == "0"
            if self.seq == "(":
                self.g0_graphics = graphics
            elif self.seq == ")":
                self.g1_graphics = graphics
            self.state = "ground"
        elif state == "string":  # OSC, DCS, APC, PM: until BEL or ST
            if ch == "\x07":
                self.state = "ground"
            elif ch == "\x1b":
                self.state = "string_esc"
        elif state == "string_esc":
            self.state = "ground" if ch == "\\" else "string"
        elif state == "esc_intermediate":  # ESC # 8, ESC SP F and the like
            self.state = "ground"

    def _control(self, ch):
        code = ord(ch)
        if code == 7:
            self.bells += 1
        elif code == 8:
            self.wrap_pending = False
            if self.col > 0:
                self.col -= 1
        elif code == 9:
            self.wrap_pending = False
            self.col = min(self.cols - 1, (self.col // 8 + 1) * 8)
        elif code in (10, 11, 12):
            self.wrap_pending = False
            self._line_feed()
        elif code == 13:
            self.wrap_pending = False
            self.col = 0
        elif code == 14:
            self.shift_out = True
        elif code == 15:
            self.shift_out = False

    def _escape(self, ch):
        self.state = "ground"
        if ch == "[":
            self.state, self.seq = "csi", ""
        elif ch in "()*+":
            self.state, self.seq = "charset", ch
        elif ch in "]PX^_":
            self.state = "string"
        elif ch in "# %":
            self.state = "esc_intermediate"
        elif ch == "7":
            self.saved = (self.row, self.col, self.pen.copy(), self.wrap_pending)
        elif ch == "8":
            self.row, self.col, pen, self.wrap_pending = self.saved
            self.pen = pen.copy()
        elif ch == "D":
            self._line_feed()
        elif ch == "E":
            self.col = 0
            self._line_feed()
        elif ch == "M":
            self.wrap_pending = False
            if self.row == self.top:
                self._scroll_down(1)
            elif self.row > 0:
                self.row -= 1
        elif ch == "c":
            self.reset()
        # "=", ">", "H" (tab set) and the rest change nothing shown

    def _print(self, ch):
        graphics = self.g1_graphics if self.shift_out else self.g0_graphics
        if graphics:
            ch = DEC_GRAPHICS.get(ch, ch)
        if self.wrap_pending and self.autowrap:
            self.col = 0
            self._line_feed()
        self.wrap_pending = False
        self.cells[self.row][self.col] = (ch, self.pen.visible())
        self.last_char = ch
        if self.col == self.cols - 1:
            self.wrap_pending = True
        else:
            self.col += 1

    def _line_feed(self):
        if self.row == self.bottom:
            self._scroll_up(1)
        elif self.row < self.rows - 1:
            self.row += 1

    def _blank(self):
        # Erased cells take the current colours (back colour erase).
        fg, bg, _, _, _ = self.pen.visible()
        return (" ", (fg, bg, False, False, False))

    def _scroll_up(self, n, top=None):
        top = self.top if top is None else top
        for _ in range(n):
            del self.cells[top]
            self.cells.insert(self.bottom, [self._blank()] * self.cols)

    def _scroll_down(self, n, top=None):
        top = self.top if top is None else top
        for _ in range(n):
            del self.cells[self.bottom]
            self.cells.insert(top, [self._blank()] * self.cols)

    def _erase(self, row, start, end):
        blank = self._blank()
        for c in range(max(0, start), min(self.cols, end)):
            self.cells[row][c] = blank

    def _csi(self, seq, final):
        private = ""
        if seq and seq[0] in "?>=<":
            private, seq = seq[0], seq[1:]
        intermediate = ""
        while seq and seq[-1] in " !\"#$%&'()*+,-./":
            intermediate = seq[-1] + intermediate
            seq = seq[:-1]
        params = []
        for part in seq.split(";") if seq else []:
            part = part.split(":")[0]
            params.append(int(part) if part.isdigit() else 0)

        def p(i, default=1):
            return params[i] if i < len(params) and params[i] != 0 else default

        if intermediate:
            return  # DECSCUSR and other settings that change no cell
        if private:
            if final in "hl" and private == "?":
                on = final == "h"
                for mode in params:
                    if mode == 1:
                        self.app_cursor = on
                    elif mode == 25:
                        self.cursor_visible = on
                    elif mode == 7:
                        self.autowrap = on
                    elif mode in (47, 1047, 1049):
                        if mode == 1049 and on:
                            self.saved = (self.row, self.col, self.pen.copy(), self.wrap_pending)
                        self.cells = [[(" ", BLANK_ATTR) for _ in range(self.cols)]
                                      for _ in range(self.rows)]
                        if mode == 1049 and not on:
                            self.row, self.col, pen, self.wrap_pending = self.saved
                            self.pen = pen.copy()
            elif final == "c" and private == ">":
                self.responses.append(b"\x1b[>0;0;0c")
            return
        if final != "m" and final != "b":
            self.wrap_pending = False
        r, c = self.row, self.col
        if final == "m":
            self._sgr(params or [0])
        elif final in "Hf":
            self.row = min(self.rows - 1, p(0) - 1)
            self.col = min(self.cols - 1, p(1) - 1)
        elif final == "A":
            self.row = max(self.top if r >= self.top else 0, r - p(0))
        elif final == "B" or final == "e":
            self.row = min(self.bottom if r <= self.bottom else self.rows - 1, r + p(0))
        elif final == "C" or final == "a":
            self.col = min(self.cols - 1, c + p(0))
        elif final == "D":
            self.col = max(0, c - p(0))
        elif final == "E":
            self.row, self.col = min(self.rows - 1, r + p(0)), 0
        elif final == "F":
            self.row, self.col = max(0, r - p(0)), 0
        elif final == "G" or final == "`":
            self.col = min(self.cols - 1, p(0) - 1)
        elif final == "d":
            self.row = min(self.rows - 1, p(0) - 1)
        elif final == "I":
            for _ in range(p(0)):
                self.col = min(self.cols - 1, (self.col // 8 + 1) * 8)
        elif final == "Z":
            for _ in range(p(0)):
                self.col = max(0, (self.col - 1) // 8 * 8)
        elif final == "J":
            mode = params[0] if params else 0
            if mode == 0:
                self._erase(r, c, self.cols)
                for row in range(r + 1, self.rows):
                    self._erase(row, 0, self.cols)
            elif mode == 1:
                for row in range(0, r):
                    self._erase(row, 0, self.cols)
                self._erase(r, 0, c + 1)
            elif mode in (2, 3):
                for row in range(self.rows):
                    self._erase(row, 0, self.cols)
        elif final == "K":
            mode = params[0] if params else 0
            if mode == 0:
                self._erase(r, c, self.cols)
            elif mode == 1:
                self._erase(r, 0, c + 1)
            elif mode == 2:
                self._erase(r, 0, self.cols)
        elif final == "X":
            self._erase(r, c, c + p(0))
        elif final == "@":
            n = min(p(0), self.cols - c)
            row = self.cells[r]
            self.cells[r] = row[:c] + [self._blank()] * n + row[c:self.cols - n]
        elif final == "P":
            n = min(p(0), self.cols - c)
            row = self.cells[r]
            self.cells[r] = row[:c] + row[c + n:] + [self._blank()] * n
        elif final == "L":
            if self.top <= r <= self.bottom:
                self._scroll_down(min(p(0), self.bottom - r + 1), top=r)
                self.col = 0
        elif final == "M":
            if self.top <= r <= self.bottom:
                self._scroll_up(min(p(0), self.bottom - r + 1), top=r)
                self.col = 0
        elif final == "S":
            self._scroll_up(p(0))
        elif final == "T":
            self._scroll_down(p(0))
        elif final == "b":
            for _ in range(p(0)):
                self._print(self.last_char)
        elif final == "r":
            top, bottom = p(0) - 1, p(1, self.rows) - 1
            if top < bottom:
                self.top, self.bottom = top, min(bottom, self.rows - 1)
                self.row = self.col = 0
        elif final == "s":
            self.saved = (self.row, self.col, self.pen.copy(), self.wrap_pending)
        elif final == "u":
            self.row, self.col, pen, self.wrap_pending = self.saved
            self.pen = pen.copy()
        elif final == "n":
            if params and params[0] == 6:
                self.responses.append(b"\x1b[%d;%dR" % (self.row + 1, self.col + 1))
            elif params and params[0] == 5:
                self.responses.append(b"\x1b[0n")
        elif final == "c":
            self.responses.append(b"\x1b[?62;22c")
        # "h"/"l" without "?", "t" (window), "q" and the rest change no cell

    def _sgr(self, params):
        pen = self.pen
        for what, value in sgr_changes(params):
            if what == "reset":
                pen.reset()
            elif what in ("fg", "bg"):
                # Direct colours are beyond this screen's palette: left as they were.
                if value not in (DIRECT, MISSING):
                    setattr(pen, what, None if value == DEFAULT else value)
            else:
                setattr(pen, what, value)


# ---------------------------------------------------------------------------
# The least update between two screens


def _digits(n):
    return len(str(n))


def move_cost(frm, to):
    """Bytes of the shortest cursor move from `frm` to `to` (0-based row,
    column; a column of COLS means a pending wrap at the row's end)."""
    (r0, c0), (r1, c1) = frm, to
    if (r0, c0) == (r1, c1):
        return 0
    if c0 == COLS and r1 == r0 + 1 and c1 == 0:
        return 0  # the deferred wrap puts the next character there
    if c0 == COLS:
        c0 = COLS - 1  # a pending wrap is cancelled by any move
    # CSI row;col H, CSI row H (column 1), CSI H (home)
    if c1 == 0:
        best = 3 if r1 == 0 else 3 + _digits(r1 + 1)
    else:
        best = 4 + _digits(r1 + 1) + _digits(c1 + 1)
    if r0 == r1:
        if c1 == 0:
            best = min(best, 1)  # CR
        delta = c1 - c0
        if delta == 1 or delta == -1:
            best = min(best, 3)  # CSI C, CSI D (BS for -1 is 1 byte)
            if delta == -1:
                best = min(best, 1)
        else:
            best = min(best, 3 + _digits(abs(delta)))  # CSI n C / D
        best = min(best, 3 + (_digits(c1 + 1) if c1 > 0 else 0))  # CSI n G
    elif c0 == c1:
        delta = abs(r1 - r0)
        best = min(best, 3 + (_digits(delta) if delta > 1 else 0))  # CSI n A / B
        best = min(best, 3 + (_digits(r1 + 1) if r1 > 0 else 0))  # CSI n d
    if r1 == r0 + 1 and c1 == 0:
        best = min(best, 2)  # CR LF
    return best


def _colour_params(fg, bg, flags_from, flags_to):
    params = []
    if fg is not None:
        params.append(str(30 + fg) if fg < 8 else str(90 + fg - 8))
    if bg is not None:
        params.append(str(40 + bg) if bg < 8 else str(100 + bg - 8))
    for on_code, off_code, was, now in zip(("1", "4", "5"), ("22", "24", "25"),
                                           flags_from, flags_to):
        if was != now:
            params.append(on_code if now else off_code)
    return params


def sgr_cost(frm, to):
    """Bytes of the shortest SGR that turns visible attribute `frm` into `to`."""
    if frm == to:
        return 0
    if to == BLANK_ATTR:
        return 3  # CSI m
    fg0, bg0 = frm[0], frm[1]
    fg1, bg1 = to[0], to[1]
    flags0, flags1 = frm[2:], to[2:]
    # Change only what differs.
    params = _colour_params(fg1 if fg1 != fg0 else None, bg1 if bg1 != bg0 else None,
                            flags0, flags1)
    best = 3 + len(";".join(params))
    # Reset, then set from the defaults (7 on 0, no flags).
    params = _colour_params(fg1 if fg1 != DEFAULT_FG else None,
                            bg1 if bg1 != DEFAULT_BG else None, (False,) * 3, flags1)
    best = min(best, 4 + len(";".join(params)) + 1 if params else 3)
    # Reverse video: the default colours swapped.
    if (fg1, bg1) == (DEFAULT_BG, DEFAULT_FG):
        flag_params = _colour_params(None, None, (False,) * 3, flags1)
        extra = len(";".join(flag_params)) + 1 if flag_params else 0
        if frm == BLANK_ATTR:
            best = min(best, 4 + extra)  # CSI 7 m
        best = min(best, 6 + extra)  # CSI 0;7 m
    return best


def least_update_bytes(before, after):
    """Bytes of the shortest output that turns snapshot `before` into `after`:
    the changed cells, the moves to where runs of them start, the colour
    changes, then the cursor put where it is shown."""
    cost = 0
    pos = (before["cursor"][0], COLS if before.get("wrap_pending") else before["cursor"][1])
    pen = before["pen"]
    b_cells, a_cells = before["cells"], after["cells"]
    for r in range(ROWS):
        b_row, a_row = b_cells[r], a_cells[r]
        if b_row == a_row:
            continue
        for c in range(COLS):
            ch, attr = a_row[c]
            if b_row[c] == (ch, attr):
                continue
            move = move_cost(pos, (r, c))
            if move and pos[0] == r and pos[1] < c:
                # Rewriting the unchanged cells between may be cheaper.
                gap = a_row[pos[1]:c]
                if all(a == pen for _, a in gap):
                    rewrite = sum(len(g.encode("utf-8")) for g, _ in gap)
                    move = min(move, rewrite)
            cost += move
            cost += sgr_cost(pen, attr)
            pen = attr
            cost += len(ch.encode("utf-8"))
            pos = (r, c + 1)
    if before["cursor_visible"] != after["cursor_visible"]:
        cost += 6  # CSI ?25h or CSI ?25l
    if after["cursor_visible"]:
        cost += move_cost(pos, after["cursor"])
    return cost


# ---------------------------------------------------------------------------
# A program in a pseudo-terminal


def now():
    return time.perf_counter()


class Session:
    def __init__(self, argv, env, cwd, stdin_path=None):
        self.screen = Screen()
        self.pending = []  # (time, bytes) read but not yet fed to the screen
        self.total_bytes = 0
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        stdin_fd = os.open(stdin_path, os.O_RDONLY) if stdin_path else None
        # The child sends the time just before its exec through this pipe:
        # start-up counts from there, so the driver's own fork (slow for a
        # large interpreter) is no part of any program's figure.
        clock_r, clock_w = os.pipe()
        pid = os.fork()
        if pid == 0:  # the child: a session of its own on the terminal
            try:
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                os.dup2(stdin_fd if stdin_fd is not None else slave, 0)
                os.dup2(slave, 1)
                os.dup2(slave, 2)
                os.closerange(3, clock_w)
                os.closerange(clock_w + 1, 1024)
                os.chdir(cwd)
                os.write(clock_w, struct.pack("d", now()))
                os.execve(argv[0], argv, env)
            except BaseException as exc:  # noqa: BLE001 - report and leave
                os.write(2, ("cannot start %s: %s\n" % (argv[0], exc)).encode())
            os._exit(127)
        os.close(slave)
        os.close(clock_w)
        if stdin_fd is not None:
            os.close(stdin_fd)
        stamp = os.read(clock_r, 8)
        os.close(clock_r)
        self.start_time = struct.unpack("d", stamp)[0] if len(stamp) == 8 else now()
        self.pid, self.fd = pid, master
        self.exit_status = None

    def _read_available(self, timeout):
        """Waits up to `timeout` for output. Returns (alive, bytes read, time
        they arrived); alive is False at the end of output."""
        ready, _, _ = select.select([self.fd], [], [], max(0.0, timeout))
        if not ready:
            return True, 0, None
        try:
            data = os.read(self.fd, 65536)
        except OSError as exc:
            if exc.errno == errno.EIO:
                return False, 0, None
            raise
        if not data:
            return False, 0, None
        t = now()
        self.pending.append((t, data))
        self.total_bytes += len(data)
        if b"\x1b[6n" in data or b"\x1b[c" in data or b"\x1b[>c" in data:
            self.flush_screen()  # queries want an answer now
        return True, len(data), t

    def _visible(self):
        scr = self.screen
        cursor = (scr.row, min(scr.col, COLS - 1)) if scr.cursor_visible else None
        return scr.cells, cursor

    def flush_screen(self):
        """Feeds what was read to the screen, one read at a time. Returns the
        arrival time of the last read that changed what the screen shows
        (cells, cursor), or None when none did."""
        last_change = None
        for stamp, data in self.pending:
            cells, cursor = self._visible()
            before = ([row[:] for row in cells], cursor)
            self.screen.feed(data)
            cells, cursor = self._visible()
            if cursor != before[1] or cells != before[0]:
                last_change = stamp
        self.pending = []
        for answer in self.screen.responses:
            os.write(self.fd, answer)
        self.screen.responses = []
        return last_change

    def read_burst(self, quiet, deadline, first_wait=None):
        """Reads until nothing came for `quiet` seconds after the last byte
        (or the deadline, or the end of output); waits `first_wait` seconds
        (default `quiet`) for the first byte. Returns (bytes, time of the
        last byte or None)."""
        got, last = 0, None
        start = now()
        while True:
            if last is None:
                limit = start + (quiet if first_wait is None else first_wait)
            else:
                limit = last + quiet
            limit = min(limit, deadline)
            t = now()
            if t >= limit:
                break
            alive, n, stamp = self._read_available(limit - t)
            if n:
                got += n
                last = stamp
            if not alive:
                break
        return got, last

    def wait_frame(self, needles, quiet, timeout):
        """Start-up: the times of the last change of screen and of the last
        byte of the first burst after which the screen holds every text of
        `needles`; (None, None) on timeout."""
        deadline = now() + timeout
        last_change = last_byte = None
        while now() < deadline:
            _, stamp = self.read_burst(quiet, deadline)
            if stamp is not None:
                last_byte = stamp
            change = self.flush_screen()
            if change is not None:
                last_change = change
            if last_change is not None and self.screen.has_all(needles):
                return last_change, last_byte
            if not self.alive():
                break
        return None, None

    def send(self, data):
        t = now()
        os.write(self.fd, data)
        return t

    def alive(self):
        if self.exit_status is not None:
            return False
        pid, status = os.waitpid(self.pid, os.WNOHANG)
        if pid == 0:
            return True
        self.exit_status = status
        return False

    def stop(self, timeout=2.0):
        """Ends the program: SIGTERM, then SIGKILL if it lingers."""
        if self.alive():
            try:
                os.kill(self.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            deadline = now() + timeout
            while self.alive() and now() < deadline:
                self._drain(0.02)
            if self.alive():
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
                self.exit_status = -9
        try:
            os.close(self.fd)
        except OSError:
            pass

    def _drain(self, timeout):
        try:
            self._read_available(timeout)
        except OSError:
            time.sleep(timeout)
        self.pending = []


# ---------------------------------------------------------------------------
# /proc figures


def _tasks(pid):
    try:
        return os.listdir("/proc/%d/task" % pid)
    except OSError:
        return []


def proc_sample(pid):
    """CPU seconds and context switches of every thread of `pid`."""
    cpu_ns = 0
    voluntary = involuntary = 0
    for tid in _tasks(pid):
        base = "/proc/%d/task/%s/" % (pid, tid)
        try:
            with open(base + "schedstat") as f:
                cpu_ns += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            try:
                with open(base + "stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                ticks = int(fields[11]) + int(fields[12])
                cpu_ns += ticks * 1_000_000_000 // os.sysconf("SC_CLK_TCK")
            except (OSError, ValueError, IndexError):
                pass
        try:
            with open(base + "status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        voluntary += int(line.split()[1])
                    elif line.startswith("nonvoluntary_ctxt_switches:"):
                        involuntary += int(line.split()[1])
        except OSError:
            pass
    return {"cpu_s": cpu_ns / 1e9, "voluntary": voluntary, "involuntary": involuntary}


def peak_rss_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


# ---------------------------------------------------------------------------
# The runs

KEYS = {
    "down": (b"\x1b[B", b"\x1bOB"),
    "up": (b"\x1b[A", b"\x1bOA"),
    "right": (b"\x1b[C", b"\x1bOC"),
    "left": (b"\x1b[D", b"\x1bOD"),
    "pgdn": (b"\x1b[6~", b"\x1b[6~"),
    "pgup": (b"\x1b[5~", b"\x1b[5~"),
    "esc": (b"\x1b", b"\x1b"),
}


def key_bytes(session, name):
    normal, application = KEYS[name]
    return application if session.screen.app_cursor else normal


def median(values):
    values = sorted(v for v in values if v is not None)
    if not values:
        return None
    mid = len(values) // 2
    return values[mid] if len(values) % 2 else (values[mid - 1] + values[mid]) / 2


def run_program(program, settings, log):
    """Start-up (several starts), then the key series on the last start.
    Returns (result dict, live session or None)."""
    result = {"name": program["name"], "starts_ms": [], "starts_last_byte_ms": [], "keys": {}}
    quiet = settings["quiet_s"]
    session = None
    for attempt in range(settings["starts"]):
        if session is not None:
            session.stop()
        session = Session(program["argv"], program["env"], program["cwd"], program.get("stdin"))
        stamp, last_byte = session.wait_frame(program["frame"], quiet,
                                              settings["start_timeout_s"])
        if stamp is None:
            session.flush_screen()
            result["error"] = "no complete first frame (waited for %s); screen:\n%s" % (
                program["frame"], session.screen.text())
            session.stop()
            return result, None
        result["starts_ms"].append((stamp - session.start_time) * 1000)
        result["starts_last_byte_ms"].append((last_byte - session.start_time) * 1000)
    result["start_ms"] = median(result["starts_ms"])
    result["start_last_byte_ms"] = median(result["starts_last_byte_ms"])
    log("  %s: start-up %.1f ms, last byte %.1f ms (medians of %d)" % (
        program["name"], result["start_ms"], result["start_last_byte_ms"],
        len(result["starts_ms"])))
    for series in program.get("series", []):
        figures = {"bytes": [], "least_bytes": [], "latency_ms": [], "last_byte_ms": [],
                   "silent": 0}
        for i in range(settings["keys"]):
            name = series["keys"][i % len(series["keys"])]
            session.flush_screen()
            before = session.screen.snapshot()
            sent = session.send(key_bytes(session, name))
            got, last = session.read_burst(quiet, now() + settings["key_timeout_s"],
                                           first_wait=settings["key_timeout_s"])
            change = session.flush_screen()
            if change is None:
                figures["silent"] += 1
                continue
            after = session.screen.snapshot()
            figures["bytes"].append(got)
            figures["least_bytes"].append(least_update_bytes(before, after))
            figures["latency_ms"].append((change - sent) * 1000)
            figures["last_byte_ms"].append((last - sent) * 1000)
        summary = {
            "keys": settings["keys"],
            "silent": figures["silent"],
            "bytes_median": median(figures["bytes"]),
            "least_bytes_median": median(figures["least_bytes"]),
            "bytes_total": sum(figures["bytes"]),
            "least_bytes_total": sum(figures["least_bytes"]),
            "latency_ms_median": median(figures["latency_ms"]),
            "last_byte_ms_median": median(figures["last_byte_ms"]),
        }
        result["keys"][series["name"]] = summary
        log("  %s %s: %s bytes (least %s), %.3f ms, last byte %.3f ms (medians), "
            "%d keys changed nothing" % (
                program["name"], series["name"], summary["bytes_median"],
                summary["least_bytes_median"], summary["latency_ms_median"] or -1,
                summary["last_byte_ms_median"] or -1, summary["silent"]))
    return result, session


def run_piped(command):
    """Runs a command with its output to a pipe, which is read to its end.
    Returns the time from just before its exec to the end of its output (ms)
    and its exit status."""
    out_r, out_w = os.pipe()
    clock_r, clock_w = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            null = os.open(os.devnull, os.O_RDWR)
            os.dup2(null, 0)
            os.dup2(out_w, 1)
            os.dup2(null, 2)
            os.closerange(3, clock_w)
            os.closerange(clock_w + 1, 1024)
            os.chdir(command["cwd"])
            os.write(clock_w, struct.pack("d", now()))
            os.execve(command["argv"][0], command["argv"], command["env"])
        except BaseException:  # noqa: BLE001 - the status says it
            pass
        os._exit(127)
    os.close(out_w)
    os.close(clock_w)
    stamp = os.read(clock_r, 8)
    os.close(clock_r)
    start = struct.unpack("d", stamp)[0] if len(stamp) == 8 else now()
    while os.read(out_r, 1 << 20):
        pass
    end = now()
    os.close(out_r)
    _, status = os.waitpid(pid, 0)
    return (end - start) * 1000, status


def run_scale(entry, settings, log):
    """The program and the command of `entry`, started in turn (which goes
    first alternates)."""
    program, command = entry["program"], entry["command"]
    result = {"name": entry["name"], "starts_ms": [], "command_ms": []}
    quiet = settings["quiet_s"]
    for attempt in range(settings["starts"]):
        for which in ((0, 1) if attempt % 2 == 0 else (1, 0)):
            if which == 1:
                took, status = run_piped(command)
                if status != 0:
                    result["error"] = "%s ended with status %d" % (command["argv"][0], status)
                    return result
                result["command_ms"].append(took)
                continue
            session = Session(program["argv"], program["env"], program["cwd"])
            stamp, _ = session.wait_frame(program["frame"], quiet, settings["start_timeout_s"])
            if stamp is None:
                session.flush_screen()
                result["error"] = "no complete first frame (waited for %s); screen:\n%s" % (
                    program["frame"], session.screen.text())
                session.stop()
                return result
            result["starts_ms"].append((stamp - session.start_time) * 1000)
            result["peak_rss_kib"] = peak_rss_kib(session.pid)
            session.stop()
    result["start_ms"] = median(result["starts_ms"])
    result["command_ms_median"] = median(result["command_ms"])
    log("  %s: start-up %.1f ms, %s %.1f ms (medians of %d), peak %s KiB" % (
        entry["name"], result["start_ms"], os.path.basename(command["argv"][0]),
        result["command_ms_median"], len(result["starts_ms"]), result.get("peak_rss_kib")))
    return result


def measure_idle(live, seconds, log):
    """CPU and wake-ups of every live program over the same `seconds`."""
    first = {name: proc_sample(s.pid) for name, s in live.items()}
    end = now() + seconds
    while now() < end:
        for s in live.values():
            s._drain(0)
        time.sleep(min(0.25, max(0.0, end - now())))
    figures = {}
    for name, s in live.items():
        last = proc_sample(s.pid)
        figures[name] = {
            "seconds": seconds,
            "cpu_percent": (last["cpu_s"] - first[name]["cpu_s"]) / seconds * 100,
            "wakeups_per_s": (last["voluntary"] - first[name]["voluntary"]) / seconds,
            "involuntary_per_s": (last["involuntary"] - first[name]["involuntary"]) / seconds,
            "peak_rss_kib": peak_rss_kib(s.pid),
        }
        log("  %s idle: %.4f %% CPU, %.2f wake-ups/s, peak %s KiB" % (
            name, figures[name]["cpu_percent"], figures[name]["wakeups_per_s"],
            figures[name]["peak_rss_kib"]))
    return figures


def run(config):
    log = lambda text: print(text, file=sys.stderr, flush=True)  # noqa: E731
    settings = config["settings"]
    results = {"programs": {}, "idle": {}, "scale": {}}
    live = {}
    for entry in config.get("scale", []):
        log("scale run: %s" % entry["name"])
        results["scale"][entry["name"]] = run_scale(entry, settings, log)
        if "error" in results["scale"][entry["name"]]:
            log("  %s: %s" % (entry["name"], results["scale"][entry["name"]]["error"].splitlines()[0]))
    try:
        for program in config["programs"]:
            log("terminal run: %s" % program["name"])
            result, session = run_program(program, settings, log)
            results["programs"][program["name"]] = result
            if "error" in result:
                log("  %s: %s" % (program["name"], result["error"].splitlines()[0]))
            if session is not None:
                live[program["name"]] = session
        if live:
            log("idle: %g s" % settings["idle_s"])
            results["idle"] = measure_idle(live, settings["idle_s"], log)
    finally:
        for session in live.values():
            session.stop()
    return results


# ---------------------------------------------------------------------------
# Self-test of the emulator and the least-update count


def self_test():
    failures = []
    checks = [0]

    def check(label, got, want):
        checks[0] += 1
        if got != want:
            failures.append("%s: got %r, want %r" % (label, got, want))

    s = Screen()
    s.feed(b"\x1b[?1049h\x1b[H\x1b[2JHello\x1b[3;5H\x1b[7mX\x1b[m\x1b[25;80HZ")
    check("text", s.cells[0][0][0] + s.cells[0][4][0], "Ho")
    check("reverse", s.cells[2][4], ("X", (0, 7, False, False, False)))
    check("corner", s.cells[24][79][0], "Z")
    check("pending wrap", (s.row, s.col, s.wrap_pending), (24, 79, True))
    s.feed(b"\x1b[1;1H\x1b[30;47m\x1b[K")
    check("erase takes colours", s.cells[0][10], (" ", (0, 7, False, False, False)))
    s.feed(b"\x1b[m\x1b[2;1Hab\x1b[3bc")
    check("repeat", "".join(ch for ch, _ in s.cells[1][:6]), "abbbbc")
    s.feed("\x1b[4;1H\u2500\x1b(0q\x1b(B".encode())
    check("utf-8 and line drawing", s.cells[3][0][0] + s.cells[3][1][0], "\u2500\u2500")
    s.feed(b"\x1b[5;1Ha\tb")
    check("tab", s.cells[4][8][0], "b")
    s.feed(b"\x1b[?1h")
    check("application cursor keys", s.app_cursor, True)

    # The least update: one changed cell needs a move and its byte.
    blank = Screen()
    before = blank.snapshot()
    blank.feed(b"\x1b[10;20Hx")
    after = blank.snapshot()
    before["cursor_visible"] = after["cursor_visible"] = False
    check("one cell", least_update_bytes(before, after), len("\x1b[10;20Hx"))
    # Two runs on a row, far apart: two moves; near: the gap is rewritten.
    blank = Screen()
    blank.cursor_visible = False
    before = blank.snapshot()
    blank.feed(b"\x1b[1;1Hab\x1b[1;70Hcd")
    check("two runs", least_update_bytes(before, blank.snapshot()), 2 + 5 + 2)
    blank = Screen()
    blank.cursor_visible = False
    before = blank.snapshot()
    blank.feed(b"\x1b[2;1Hab\x1b[2;4Hcd")
    check("near runs", least_update_bytes(before, blank.snapshot()), 2 + 2 + 1 + 2)
    # Colour: from the defaults to 0 on 7 is CSI 7 m.
    blank = Screen()
    blank.cursor_visible = False
    before = blank.snapshot()
    blank.feed(b"\x1b[1;1H\x1b[7mab")
    check("reverse run", least_update_bytes(before, blank.snapshot()), 4 + 2)
    check("move to row start", move_cost((3, 5), (4, 0)), 2)
    check("pending wrap continues", move_cost((3, COLS), (4, 0)), 0)
    check("sgr to default", sgr_cost((0, 7, False, False, False), BLANK_ATTR), 3)
    check("sgr fg only", sgr_cost(BLANK_ATTR, (2, 0, False, False, False)), 5)

    if failures:
        for line in failures:
            print("ptydrive self-test FAILED: " + line, file=sys.stderr)
        return 1
    print("ptydrive self-test: %d checks passed" % checks[0], file=sys.stderr)
    return 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return self_test()
    if len(argv) != 5 or argv[1] != "--config" or argv[3] != "--out":
        print("usage: ptydrive.py --config FILE.json --out RESULT.json | --self-test",
              file=sys.stderr)
        return 2
    try:
        with open(argv[2]) as f:
            config = json.load(f)
    except (OSError, ValueError) as exc:
        print("ptydrive: cannot read the configuration %s: %s" % (argv[2], exc), file=sys.stderr)
        return 2
    results = run(config)
    tmp = argv[4] + ".tmp"
    with open(tmp, "w") as f:
        json.dump(results, f, indent=1)
    os.replace(tmp, argv[4])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
