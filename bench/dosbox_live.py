#!/usr/bin/env python3
"""The DOS program figures: python3 bench/dosbox_live.py BUILD_FOLDER.

Start-up of a DOS program run by qx against the same program in a bare
DOSBox, scripted (the whole run) and live (to the program's first screen in
a tmux terminal, against a bare DOSBox's start to its program running), and,
for a program drawn live in a tmux terminal, key to screen, a
full-screen change and qx's idle CPU. Prints a Markdown table; "n/a" rows
when dosbox, nasm or tmux are missing.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DOS = os.path.join(HERE, "..", "tests", "e2e", "dos")
RUNS = 5
KEYS = 20


def build(work, name, target):
    subprocess.run(["nasm", "-f", "bin", "-i", DOS + "/", "-o", os.path.join(work, target),
                    os.path.join(DOS, name + ".asm")], check=True)


def timed(command, env, cwd):
    start = time.monotonic()
    subprocess.run(command, env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    return time.monotonic() - start


def bare_dosbox(work, env):
    """A bare DOSBox that runs ARGS 0 and ends: its command and environment."""
    conf = os.path.join(work, "bare.conf")
    with open(conf, "w") as out:
        out.write("[sdl]\noutput=surface\n[mixer]\nnosound=true\n[autoexec]\n"
                  "MOUNT C \"%s\"\nC:\nARGS 0\nEXIT\n" % work)
    return ["dosbox", "-conf", conf], dict(env, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")


def start_up(qx, work, env):
    """Medians of a bare DOSBox run and of qx's, in seconds, interleaved."""
    command, bare_env = bare_dosbox(work, env)
    bare, ours = [], []
    for _ in range(RUNS):
        bare.append(timed(command, bare_env, work))
        ours.append(timed([qx, "--batch", "RUN.BAT"], env, work))
    return statistics.median(bare), statistics.median(ours)


def bare_to_program(work, env):
    """A bare DOSBox's start until its program runs (ARGS makes HERE.TXT), in seconds."""
    command, bare_env = bare_dosbox(work, env)
    made = os.path.join(work, "HERE.TXT")
    if os.path.exists(made):
        os.remove(made)
    start = time.monotonic()
    dosbox = subprocess.Popen(command, env=bare_env, cwd=work, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    while not os.path.exists(made) and dosbox.poll() is None:
        time.sleep(0.001)
    took = time.monotonic() - start
    dosbox.wait()
    return took


def live_start_up(qx, work, env):
    """Medians, in seconds and interleaved, of a bare DOSBox's start until its
    program runs and of qx's live start in a tmux terminal until the
    program's screen shows there."""
    pane = Pane("env PS1='bench$ ' bash --norc --noprofile -i")
    try:
        pane.wait(lambda s: "bench$" in s)
        settings = " ".join("%s='%s'" % (k, v) for k, v in env.items()
                            if k.startswith(("QX", "TMPDIR")))
        bare, ours = [], []
        for _ in range(RUNS):
            bare.append(bare_to_program(work, env))
            pane.keys("-l", "clear; cd '%s' && env -u DISPLAY %s '%s' --batch BOXKEYS.BAT; clear"
                      % (work, settings, qx))
            pane.wait(lambda s: "bench$ clear" in s)
            start = time.monotonic()
            pane.keys("Enter")
            pane.wait(lambda s: "QX BOX" in s)
            ours.append(time.monotonic() - start)
            pane.keys("Escape")
            pane.wait(lambda s: "QX BOX" not in s and s.strip() == "bench$")
        return statistics.median(bare), statistics.median(ours)
    finally:
        pane.end()


class Pane:
    made = 0

    def __init__(self, command):
        Pane.made += 1
        self.socket = "qxbench%d-%d" % (os.getpid(), Pane.made)
        subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", "new-session", "-d", "-s",
                        "b", "-x", "80", "-y", "25", "-e", "TERM=xterm-256color", "-e",
                        "LANG=C.UTF-8", command + "; exec sleep 100000"], check=True)

    def screen(self):
        return subprocess.run(["tmux", "-L", self.socket, "capture-pane", "-p", "-t", "b"],
                              capture_output=True, text=True).stdout

    def keys(self, *keys):
        subprocess.run(["tmux", "-L", self.socket, "send-keys", "-t", "b", *keys])

    def wait(self, holds, limit=30.0):
        start = time.monotonic()
        while time.monotonic() - start < limit:
            if holds(self.screen()):
                return time.monotonic() - start
            time.sleep(0.001)
        raise RuntimeError("the screen never showed what was waited for")

    def pid(self):
        out = subprocess.run(["tmux", "-L", self.socket, "list-panes", "-t", "b", "-F",
                              "#{pane_pid}"], capture_output=True, text=True).stdout
        return int(out.split()[0])

    def end(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], stderr=subprocess.DEVNULL)


def qx_pid(shell_pid):
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/cmdline" % entry, "rb") as cmd:
                program = cmd.read().split(b"\0")[0]
        except OSError:
            continue
        if int(fields[1]) == shell_pid and program.endswith(b"/qx"):
            return int(entry)
    return None


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def live(qx, work, env):
    """Key to screen (median, ms), a full-screen change (median, ms), idle CPU (%)."""
    command = " ".join("%s='%s'" % (k, v) for k, v in env.items() if k.startswith(("QX", "TMPDIR")))
    pane = Pane("cd '%s' && env %s '%s' --batch BOX.BAT" % (work, command, qx))
    try:
        pane.wait(lambda s: "QX BOX" in s)
        time.sleep(1.0)  # settled: the video memory found
        typed, echo = "", []
        for i in range(KEYS):
            typed += "abcdefghijklmnopqrstuvwxyz"[i]
            start = time.monotonic()
            pane.keys(typed[-1])
            pane.wait(lambda s, t=typed: t in s)
            echo.append((time.monotonic() - start) * 1000)
        pid = qx_pid(pane.pid())
        before = cpu_seconds(pid) if pid else None
        time.sleep(3.0)
        idle = (cpu_seconds(pid) - before) / 3.0 * 100 if pid else None
        pane.keys("Escape")
        pane.wait(lambda s: "FILL" in s)
        full = []
        for i in range(KEYS):
            c = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"[i]
            start = time.monotonic()
            pane.keys(c)
            pane.wait(lambda s, c=c: s.splitlines()[:25] and all(
                line == c * 80 for line in s.splitlines()[:25]))
            full.append((time.monotonic() - start) * 1000)
        pane.keys("Escape")
        return statistics.median(echo), statistics.median(full), idle
    finally:
        pane.end()


def main():
    build_dir = os.path.abspath(sys.argv[1])
    qx = os.path.join(build_dir, "qx")
    print("\n| DOS programs (DOSBox) | figure | target |\n|---|---|---|")
    missing = [tool for tool in ("dosbox", "nasm", "tmux") if shutil.which(tool) is None]
    if missing:
        for row in ("start-up of a script against a bare DOSBox run",
                    "start-up, live, against a bare DOSBox start", "key to screen, live",
                    "full-screen change, live",
                    "qx's idle CPU, live"):
            print("| %s | n/a (%s missing) | |" % (row, ", ".join(missing)))
        return
    work = tempfile.mkdtemp(prefix="qxbench-dos.")
    try:
        build(work, "args", "ARGS.COM")
        build(work, "boxkeys", "BOXKEYS.COM")
        build(work, "fill", "FILL.COM")
        with open(os.path.join(work, "RUN.BAT"), "w") as out:
            out.write("@ECHO OFF\r\nARGS 0\r\n")
        with open(os.path.join(work, "BOXKEYS.BAT"), "w") as out:
            out.write("@ECHO OFF\r\nBOXKEYS\r\n")
        with open(os.path.join(work, "BOX.BAT"), "w") as out:
            out.write("@ECHO OFF\r\nBOXKEYS\r\nECHO FILL\r\nFILL\r\n")
        os.mkdir(os.path.join(work, "tmp"))
        env = {k: v for k, v in os.environ.items() if not k.startswith("QX_DRIVE_")}
        env.pop("DISPLAY", None)
        env.update(QX_DRIVE_C=work, QXPATH="C:\\", TMPDIR=os.path.join(work, "tmp"))
        bare, ours = start_up(qx, work, env)
        print("| start-up of a script against a bare DOSBox run | %.2f x (%.2f s / %.2f s) |"
              " <= 1.1 x |" % (ours / bare, ours, bare))
        bare, ours = live_start_up(qx, work, env)
        print("| start-up, live: to the first screen in tmux, against a bare DOSBox's start"
              " to its program | %.2f x (%.2f s / %.2f s) | <= 1.1 x |" % (ours / bare, ours, bare))
        echo, full, idle = live(qx, work, env)
        print("| key to screen, live (median of %d, through tmux) | %.1f ms | <= 20 ms |" % (KEYS, echo))
        print("| full-screen change, live (median of %d) | %.1f ms | <= 100 ms |" % (KEYS, full))
        print("| qx's idle CPU, live | %s | <= 1 %% of a core |"
              % ("n/a" if idle is None else "%.1f %%" % idle))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
