#!/bin/bash
# No byte of a file name, a documentation line or typed parameters reaches the
# terminal as a control sequence. The menu runs in a pseudo-terminal over a
# folder whose documentation file has a valid trailer (so it is shown as it
# stands, not cleaned) and lines that hold a title-setting OSC, a clear-screen
# CSI, a cursor move and a C1 CSI, with a program whose host name holds ESC
# and BEL; parameters with an escape sequence and a BEL are typed at the
# prompt. Every raw byte the menu writes is kept: ESC is never followed by any
# of those payloads, a BEL only ever rings (it ends no OSC of theirs), and the
# payloads show as text. Run in a UTF-8 locale (code page 437 glyphs) and in
# the C locale (ASCII stand-ins).
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

tools="$E2E_TMP/c/TOOLS"
mkdir -p "$tools" "$E2E_TMP/c/HOME"
: >"$tools/LIST.COM"
: >"$tools/"$'\e]0;QXFILE\a.EXE'

for locale in C.UTF-8 C; do
  PYTHONPATH="$E2E_LIB_DIR" python3 - "$E2E_BUILD/qx_pgm" "$E2E_TMP" "$locale" <<'PY' || e2e_fail "in the $locale locale"
import os, pty, select, struct, sys, fcntl, termios, time
from e2e_decode import strip_sequences

qx_pgm, tmp, locale = sys.argv[1], sys.argv[2], sys.argv[3]
tools = os.path.join(tmp, "c", "TOOLS")

def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)

# The documentation: hostile lines for LIST and for the program whose host
# name holds ESC and BEL (its DOS name is the alias 0QXFIL~1.EXE), then a
# valid trailer naming both.
lines = [b"@@@0QXFIL~1", b"file doc \x1b]0;QXFILEDOC\x07 end", b"@@@\\",
         b"@@@LIST",
         b"title \x1b]0;QXTITLE\x07 after",
         b"clear \x1b[2JQXCLEAR after",
         b"move \x1b[1;1HQXMOVE after",
         b"c1 csi \x9b2JQX8BIT after",
         b"bells \x07\x07 QXBELLS after",
         b"@@@\\"]
text, names, offsets, at = b"", b"", b"", 0
for line in lines:
    text += line + b"\r\n"
    at += len(line) + 2
    if line.startswith(b"@@@") and not line.startswith(b"@@@\\"):
        names += line[3:11].ljust(10)
        offsets += str(at).encode().ljust(10)
trailer = (b"@@@\\PGMS  " + names).ljust(1000) + b"\r\n" + (b"@@@\\START " + offsets).ljust(1000) + b"\r\n"
document = text + trailer
with open(os.path.join(tools, "TOOLS.QXD"), "wb") as f:
    f.write(document)
batch = os.path.join(tmp, "c", "HOME", "QX.BAT")
if os.path.exists(batch):
    os.unlink(batch)

pid, master = pty.fork()
if pid == 0:
    fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    os.chdir(tools)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm-256color",
           "LANG": locale, "LC_ALL": locale, "QX_DRIVE_C": os.path.join(tmp, "c"),
           "QXPATH": "C:\\HOME\\"}
    os.execve(qx_pgm, [qx_pgm, "C:\\TOOLS"], env)

out = bytearray()
def read_some(timeout):
    ready, _, _ = select.select([master], [], [], timeout)
    if not ready:
        return True
    try:
        data = os.read(master, 65536)
    except OSError:
        return False
    if not data:
        return False
    out.extend(data)
    return True

# The text of the output: the raw bytes without the terminal's own control
# sequences, which ncurses puts between cells it draws one by one. Only the
# waits use it; the checks look at the raw bytes.
def shown():
    return strip_sequences(bytes(out))

def wait_for(needle, count=1):
    deadline = time.monotonic() + 30
    while shown().count(needle) < count:
        if time.monotonic() > deadline or not read_some(0.2):
            fail("timed out waiting for %r; the menu wrote %r" % (needle, bytes(out[-600:])))

def send(data):
    os.write(master, data)

wait_for(b"Esc=exit")
wait_for(b"QXFILEDOC")           # the highlighted cell's documentation
send(b"\x1b[C")                  # Right: LIST
wait_for(b"QXBELLS")
send(b"\r")                      # Enter: the prompt
wait_for(b"Paramenters?")
send(b"Q\x1b[2JQXPARAM\x07Z")    # typed: an escape sequence and a BEL
wait_for(b"QQXPARAMZ")
send(b"\x1b")                    # Esc at the prompt: back to the menu
wait_for(b"Esc=exit", 2)
send(b"\x1b")                    # Esc: the quiet form, and the end
while read_some(5):
    pass
_, status = os.waitpid(pid, 0)
if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
    fail("qx_pgm ended with status %r" % status)
if os.path.getsize(batch) != 2000:
    fail("QX.BAT was not written whole")

out = bytes(out)
for payload in [b"]0;QXFILE", b"]0;QXFILEDOC", b"]0;QXTITLE", b"[2JQXCLEAR",
                b"[1;1HQXMOVE", b"[2JQXPARAM"]:
    if b"\x1b" + payload in out:
        fail("ESC %r reached the terminal" % payload)
for text in [b"]0;QXFILEDOC", b"]0;QXTITLE", b"[2JQXCLEAR", b"[1;1HQXMOVE"]:
    if text not in out:
        fail("%r was not shown as text" % text)
if b"\x9b2JQX8BIT" in out:
    fail("a C1 CSI reached the terminal")
if b"2JQX8BIT" not in out:
    fail("the C1 CSI line was not shown as text")
if b"0QXFIL~1" not in out:
    fail("the program with ESC and BEL in its name is not shown by its alias")
# A BEL either rings on its own or ends a sequence ncurses itself started;
# none of theirs holds a payload.
bells = 0
for at in range(len(out)):
    if out[at] != 7:
        continue
    start = out.rfind(b"\x1b", 0, at)
    opened = start >= 0 and out[start + 1:start + 2] == b"]" and b"\x07" not in out[start:at]
    if opened and b"QX" in out[start:at]:
        fail("a BEL ends an OSC of the content: %r" % out[start:at + 1])
    if not opened:
        bells += 1
if bells == 0:
    fail("the documentation's bells never rang")
# The terminal is left as it was found: the alternate screen left last.
if out.rfind(b"\x1b[?1049l") < out.rfind(b"Paramenters?"):
    fail("the alternate screen was not left at the end")
PY
done

e2e_pass
