#!/usr/bin/env python3
"""The batch interpreter against its peers (standard library only).

  shell_bench.py WORK BUILD OUT.json [ROUNDS]

Each workload is a batch file run by `qx --batch` and the same work done by
its peer: dash for the language, `ls -1` for DIR /B, DOSBox's shell for the
GOTO scan (when dosbox is installed; its time is taken net of a run of an
empty batch file, which is DOSBox's own start). The runs of a workload are
interleaved, ours and the peer's in turn, ROUNDS times (default 5); the
figure is the median of the per-round ratios. Output goes to a file in WORK,
as the peers' does. Also kept: the interpreter's peak resident memory, from one more run.
"""

import json
import os
import shutil
import statistics
import sys
import time

LOOP_LEVELS = 4  # 10 ** 4 iterations of the innermost loop
STRAIGHT_LINES = 100000
GOTO_FILLER = 100000
GOTO_JUMPS = 20
DIR_FILES = 100000
FOR_FILES = 20000


def write_if_changed(path, text):
    """Writes the file only when its text differs, so that a file left by an
    earlier run keeps its times and counts as settled."""
    try:
        with open(path, newline="") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", newline="") as f:
        f.write(text)


def write_batch(path, lines):
    write_if_changed(path, "".join(line + "\r\n" for line in lines))


def write_script(path, lines):
    write_if_changed(path, "".join(line + "\n" for line in lines))


def make_files(folder, count):
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        os.close(os.open(os.path.join(folder, "f%07d.dat" % i), os.O_WRONLY | os.O_CREAT, 0o644))


def loop_workload(drive):
    """Nested counting loops of SET, IF and GOTO: 10,000 turns of the
    innermost one, 4 executed lines each."""
    names = "ABCD"[:LOOP_LEVELS]
    full = "x" * 10
    bat, sh = ["@ECHO OFF"], []
    for level, name in enumerate(names):
        bat += ["SET %s=" % name, ":%s" % name]
        sh += ["  " * level + "%s=" % name, "  " * level + "while :; do"]
    for level, name in reversed(list(enumerate(names))):
        bat += ["SET %s=%%%s%%x" % (name, name),
                'IF NOT "%%%s%%"=="%s" GOTO %s' % (name, full, name)]
        pad = "  " * (level + 1)
        sh += [pad + '%s="${%s}x"' % (name, name),
               pad + '[ "$%s" = %s ] && break' % (name, full),
               "  " * level + "done"]
    bat.append("ECHO done")
    sh.append("echo done")
    write_batch(os.path.join(drive, "LOOP.BAT"), bat)
    write_script(os.path.join(drive, "loop.sh"), sh)


def straight_workload(drive):
    text = ["line %06d of the straight run" % i for i in range(STRAIGHT_LINES)]
    write_batch(os.path.join(drive, "STRAIGHT.BAT"), ["@ECHO OFF"] + ["ECHO " + t for t in text])
    write_script(os.path.join(drive, "straight.sh"), ["echo " + t for t in text])


def goto_workload(drive):
    """GOTO_JUMPS jumps from the bottom to a label past GOTO_FILLER lines."""
    lines = ["@ECHO OFF", "SET X=", "GOTO START"]
    lines += ["REM filler line %06d of the scan" % i for i in range(GOTO_FILLER)]
    lines += [":START", "SET X=%X%x", 'IF NOT "%%X%%"=="%s" GOTO START' % ("x" * GOTO_JUMPS)]
    write_batch(os.path.join(drive, "JUMPS.BAT"), lines)
    write_batch(os.path.join(drive, "EMPTY.BAT"), ["@ECHO OFF"])


def prepare(work):
    drive = os.path.join(work, "shell")
    os.makedirs(drive, exist_ok=True)
    loop_workload(drive)
    straight_workload(drive)
    goto_workload(drive)
    write_batch(os.path.join(drive, "DIRB.BAT"), ["@ECHO OFF", "DIR /B C:\\DIR"])
    write_batch(os.path.join(drive, "FOR.BAT"),
                ["@ECHO OFF", "FOR %%F IN (C:\\FOR\\*.DAT) DO ECHO %%F"])
    write_script(os.path.join(drive, "for.sh"),
                 ['for f in %s/*.dat; do echo "$f"; done' % os.path.join(drive, "FOR")])
    make_files(os.path.join(drive, "DIR"), DIR_FILES)
    make_files(os.path.join(drive, "FOR"), FOR_FILES)
    # A batch file is read from what was read of it only once it has been
    # unchanged for 3 s (and a folder's names are kept once unchanged for 2):
    # the runs start after that, as on any batch file but one just written.
    newest = max(os.stat(os.path.join(drive, name)).st_ctime
                 for name in os.listdir(drive))
    time.sleep(max(0.0, newest + 3.5 - time.time()))
    return drive


def timed(argv, cwd, env, out_path):
    """Seconds from just before the start to the end of one run with its
    output to a file."""
    out = os.open(out_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    null = os.open(os.devnull, os.O_RDWR)
    here = os.getcwd()
    try:
        os.chdir(cwd)
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, env, file_actions=[
            (os.POSIX_SPAWN_DUP2, null, 0), (os.POSIX_SPAWN_DUP2, out, 1),
            (os.POSIX_SPAWN_DUP2, null, 2)])
        _, _, usage = os.wait4(pid, 0)
        elapsed = time.perf_counter() - start
    finally:
        os.chdir(here)
        os.close(out)
        os.close(null)
    return elapsed


def peak_kib(argv, cwd, env, out_path):
    """The peak resident memory (KiB) of one untimed run, from GNU time, which
    starts it by a fork of its own small self; None without it."""
    time_tool = shutil.which("time", path="/usr/bin:/bin")
    if not time_tool:
        return None
    report = out_path + ".peak"
    timed([time_tool, "-f", "%M", "-o", report] + argv, cwd, env, out_path)
    try:
        with open(report) as f:
            return int(f.read().split()[-1])
    except (OSError, ValueError, IndexError):
        return None


def dosbox_conf(work, drive, batch):
    path = os.path.join(work, "dosbox-%s.conf" % batch)
    with open(path, "w") as f:
        f.write("[sdl]\noutput=surface\n[dosbox]\nmemsize=4\n[cpu]\ncycles=max\n"
                "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[autoexec]\n@echo off\n"
                'mount c "%s"\nc:\ncall %s\nexit\n' % (drive, batch))
    return path


def run(work, build, out_path, rounds):
    drive = prepare(work)
    out = os.path.join(work, "out.txt")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": os.environ.get("HOME", "/"),
           "LANG": "C.UTF-8", "QX_DRIVE_C": drive, "QXPATH": "C:\\"}
    qx = os.path.join(build, "qx")
    dash, ls, dosbox = shutil.which("dash"), shutil.which("ls"), shutil.which("dosbox")

    def ours(batch):
        return [qx, "--batch", "C:\\" + batch]

    # The loop once more in a batch file written just before each run, as the
    # menu writes QX.BAT: read afresh for every line.
    with open(os.path.join(drive, "LOOP.BAT"), newline="") as f:
        loop_text = f.read()

    def rewrite_fresh():
        with open(os.path.join(drive, "FRESH.BAT"), "w", newline="") as f:
            f.write(loop_text)

    rewrite_fresh()
    workloads = [
        ("loop", ours("LOOP.BAT"), dash and [dash, "loop.sh"], None),
        ("loop_fresh", ours("FRESH.BAT"), dash and [dash, "loop.sh"], None),
        ("straight", ours("STRAIGHT.BAT"), dash and [dash, "straight.sh"], None),
        ("dirb", ours("DIRB.BAT"), ls and [ls, "-1", os.path.join(drive, "DIR")], None),
        ("for", ours("FOR.BAT"), dash and [dash, "for.sh"], None),
    ]
    if dosbox:
        box = [dosbox, "-conf"]
        workloads.append(("goto", ours("JUMPS.BAT"), box + [dosbox_conf(work, drive, "JUMPS.BAT")],
                          box + [dosbox_conf(work, drive, "EMPTY.BAT")]))
    else:
        workloads.append(("goto", ours("JUMPS.BAT"), None, None))
    box_env = dict(env, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")

    results = {}
    for name, mine, peer, peer_start in workloads:
        entry = {"ours_s": [], "peer_s": [], "ratios": []}
        # One untimed run of each first, so that every timed one finds the
        # files in the page cache; ours gives its memory.
        entry["peak_rss_kib"] = peak_kib(mine, drive, env, out)
        peer_env = box_env if peer_start else env
        if peer:
            timed(peer, drive, peer_env, out)
        for _ in range(rounds if name != "goto" or not peer else max(3, rounds // 2)):
            if name == "loop_fresh":
                rewrite_fresh()
            t = timed(mine, drive, env, out)
            entry["ours_s"].append(t)
            if not peer:
                continue
            p = timed(peer, drive, peer_env, out)
            if peer_start:
                s = timed(peer_start, drive, peer_env, out)
                p = max(p - s, 1e-6)
            entry["peer_s"].append(p)
            entry["ratios"].append(t / p)
        entry["ours_median_s"] = statistics.median(entry["ours_s"])
        if entry["ratios"]:
            entry["peer_median_s"] = statistics.median(entry["peer_s"])
            entry["ratio"] = statistics.median(entry["ratios"])
        results[name] = entry
        print("bench: shell %s done" % name, file=sys.stderr)
    with open(out_path, "w") as f:
        json.dump(results, f, indent=1)
    return 0


if __name__ == "__main__":
    if len(sys.argv) not in (4, 5):
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(run(sys.argv[1], sys.argv[2], sys.argv[3],
                 int(sys.argv[4]) if len(sys.argv) == 5 else 5))
