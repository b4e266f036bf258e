#!/usr/bin/env python3
"""What a terminal is sent, decoded for the end-to-end tests (standard
library only). lib.sh runs it on the rows of tmux's capture-pane -e; a test
that drives a program in a pseudo-terminal of its own imports it.

  e2e_decode.py colours       one character per cell of every row on stdin:
                              R where the cell is black on light grey
                              (background 7, or reverse video over the
                              default colours), N elsewhere
  e2e_decode.py uses-colours  exits 0 when any SGR sequence on stdin sets a
                              colour (39 and 49, the default colours, are
                              none), 1 otherwise
"""

import re
import sys

# A control sequence: CSI (parameters, intermediates, the final byte) or a
# character set chosen with ESC ( and the like.
SEQUENCE = re.compile(r"\x1b\[[0-?]*[ -/]*[@-~]|\x1b[()*+][0-9A-Za-z]")
SEQUENCE_BYTES = re.compile(SEQUENCE.pattern.encode())
SGR = re.compile(r"\x1b\[([0-9;:]*)m")


def strip_sequences(data):
    """The text of raw output (bytes): `data` without its control sequences,
    which a program such as ncurses puts between the cells it draws."""
    return SEQUENCE_BYTES.sub(b"", data)


# The colours of sgr_changes besides palette indexes.
DEFAULT = "default"  # 39 and 49
DIRECT = "direct"    # a 24-bit colour: 38;2;R;G;B (and 38 with no kind)
MISSING = "missing"  # 38;5 with the index left out


def sgr_changes(params):
    """What the parameters (numbers) of one SGR sequence change, in order:
    ("reset", None), ("fg" or "bg", a palette index or DEFAULT, DIRECT,
    MISSING), ("reverse", "bold", "underline" or "blink", True or False).
    Parameters that change nothing shown are passed over. bench/ptydrive.py's
    terminal reads its SGR sequences with this too."""
    params = list(params)
    flags = {1: ("bold", True), 21: ("bold", False), 22: ("bold", False),
             4: ("underline", True), 24: ("underline", False),
             5: ("blink", True), 25: ("blink", False),
             7: ("reverse", True), 27: ("reverse", False)}
    while params:
        n = params.pop(0)
        if n == 0:
            yield ("reset", None)
        elif n in flags:
            yield flags[n]
        elif 30 <= n <= 37:
            yield ("fg", n - 30)
        elif n == 39:
            yield ("fg", DEFAULT)
        elif 40 <= n <= 47:
            yield ("bg", n - 40)
        elif n == 49:
            yield ("bg", DEFAULT)
        elif 90 <= n <= 97:
            yield ("fg", n - 82)
        elif 100 <= n <= 107:
            yield ("bg", n - 92)
        elif n in (38, 48):
            kind = params.pop(0) if params else None
            if kind == 5:
                value = params.pop(0) if params else MISSING
            else:
                value = DIRECT
                del params[:3]
            yield ("fg" if n == 38 else "bg", value)


class Pen:
    """The colours and reverse video the SGR sequences leave set."""

    def __init__(self):
        self.fg, self.bg, self.reverse = DEFAULT, DEFAULT, False

    def apply(self, text):
        """Applies the parameters of one SGR sequence ("1;47"); True when one
        of them sets a colour."""
        fields = re.split(r"[;:]", text) if text else []
        while fields and fields[-1] == "":
            fields.pop()
        coloured = False
        for what, value in sgr_changes([int(f) if f else 0 for f in fields] or [0]):
            if what == "reset":
                self.fg, self.bg, self.reverse = DEFAULT, DEFAULT, False
            elif what == "reverse":
                self.reverse = value
            elif what in ("fg", "bg"):
                setattr(self, what, value)
                coloured = coloured or self.fg != DEFAULT or self.bg != DEFAULT
        return coloured

    def highlighted(self):
        return self.reverse != (self.bg == 7)


def colour_rows(lines):
    """One string of R and N per row of capture-pane -e output. The
    colours carry over from row to row, as capture-pane writes them."""
    pen = Pen()
    rows = []
    for line in lines:
        out = []
        at = 0
        while at < len(line):
            sgr = SGR.match(line, at)
            if sgr:
                pen.apply(sgr.group(1))
                at = sgr.end()
                continue
            other = SEQUENCE.match(line, at)
            if other:
                at = other.end()
                continue
            out.append("R" if pen.highlighted() else "N")
            at += 1
        rows.append("".join(out))
    return rows


def uses_colours(text):
    pen = Pen()
    return any(pen.apply(sgr.group(1)) for sgr in SGR.finditer(text))


def main(argv):
    text = sys.stdin.buffer.read().decode("utf-8", "replace")
    if argv[1:] == ["colours"]:
        lines = text.split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        for row in colour_rows(lines):
            print(row)
        return 0
    if argv[1:] == ["uses-colours"]:
        return 0 if uses_colours(text) else 1
    print("usage: e2e_decode.py colours | uses-colours", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
