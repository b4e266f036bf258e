#!/usr/bin/env python3
"""The benchmark suite's two ends, called by run.sh (standard library only).

  suite.py folders WORK         the scale folders: WORK/scale/N/TOOLS holding N
                                empty files program000000.exe ... for each N
  suite.py config WORK BUILD    the pseudo-terminal runs as JSON for ptydrive.py:
                                the menu, fzf and dialog on the same 168 names,
                                and the menu against ls on each scale folder
  suite.py table MARKDOWN_OUT TERMINAL.json SHELL.json INPROC.json...
                                the table of figures, printed, and written as
                                Markdown for the README

Every figure is a ratio of two things measured side by side in the same run;
the absolute times beside them are context only.
"""

import json
import os
import shutil
import sys

PROGRAMS = 168
SCALE_ENTRIES = (1000, 20000, 100000)
# The last of the 168 cells in a scale folder: its DOS names are the aliases
# PROGRA~1 ... PROGRA~9, PROGR~10 ... PROGR~99, PROG~100 ... in DOS order.
SCALE_LAST_CELL = "PROG~168"
FIRST_PAGE = "PGM00001 - generated"
LAST_NAME = "PGM%05d" % PROGRAMS


def base_env(extra):
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": os.environ.get("HOME", "/root"),
        "TERM": "xterm-256color",
        "LANG": "C.UTF-8",
        "SHELL": "/bin/sh",
    }
    env.update(extra)
    return env


def scale_drive(work, entries):
    return os.path.join(work, "scale", str(entries))


def folders(work):
    for entries in SCALE_ENTRIES:
        tools = os.path.join(scale_drive(work, entries), "TOOLS")
        os.makedirs(tools, exist_ok=True)
        os.makedirs(os.path.join(scale_drive(work, entries), "UTILS"), exist_ok=True)
        for i in range(entries):
            os.close(os.open(os.path.join(tools, "program%06d.exe" % i),
                             os.O_WRONLY | os.O_CREAT, 0o755))
    return 0


def scale_runs(work, build):
    ls = shutil.which("ls")
    runs = []
    for entries in SCALE_ENTRIES:
        drive = scale_drive(work, entries)
        runs.append({
            "name": "scale%d" % entries,
            "entries": entries,
            "program": {
                "argv": [os.path.join(build, "qx_pgm"), "C:\\TOOLS"],
                "env": base_env({"QX_DRIVE_C": drive, "QXPATH": "C:\\UTILS\\"}),
                "cwd": drive,
                "frame": [SCALE_LAST_CELL],
            },
            "command": {
                "argv": [ls, os.path.join(drive, "TOOLS")],
                "env": base_env({}),
                "cwd": drive,
            },
        })
    return runs if ls else []



def config(work, build):
    with open(os.path.join(work, "names.txt")) as f:
        names = f.read().split()
    drive = os.path.join(work, "drive")
    programs = [{
        "name": "qx",
        "argv": [os.path.join(build, "qx_pgm"), "C:\\TOOLS"],
        "env": base_env({"QX_DRIVE_C": drive, "QXPATH": "C:\\UTILS\\"}),
        "cwd": drive,
        "frame": [LAST_NAME, FIRST_PAGE],
        "series": [
            {"name": "highlight", "keys": ["down", "up"]},
            {"name": "page", "keys": ["pgdn", "pgup"]},
        ],
    }]
    fzf = shutil.which("fzf")
    if fzf:
        programs.append({
            "name": "fzf",
            "argv": [fzf, "--layout=reverse", "--preview",
                     "cat %s/{}.TXT" % os.path.join(work, "preview")],
            "env": base_env({}),
            "cwd": work,
            "stdin": os.path.join(work, "names.txt"),
            "frame": ["%d/%d" % (PROGRAMS, PROGRAMS), FIRST_PAGE],
            "series": [{"name": "down", "keys": ["down", "up"]}],
        })
    dialog = shutil.which("dialog")
    if dialog:
        argv = [dialog, "--menu", "Programs", "0", "0", "0"]
        for name in names:
            argv += [name, ""]
        programs.append({
            "name": "dialog",
            "argv": argv,
            "env": base_env({}),
            "cwd": work,
            "frame": ["PGM00001", "Cancel"],
            "series": [{"name": "down", "keys": ["down", "up"]}],
        })
    return {
        "scale": scale_runs(work, build),
        "settings": {
            "starts": 11,
            "quiet_s": 0.12,
            "start_timeout_s": 20,
            "keys": 50,
            "key_timeout_s": 2,
            "idle_s": 10,
        },
        "programs": programs,
    }


# ---------------------------------------------------------------------------
# The table


def load_inproc(paths):
    """Median real time (ms) and counters of each in-process benchmark, or
    the error it reported."""
    figures = {}
    benchmarks = []
    for path in paths:
        try:
            with open(path) as f:
                benchmarks += json.load(f).get("benchmarks", [])
        except (OSError, ValueError):
            pass
    for b in benchmarks:
        # "IndexBuild/iterations:1/real_time" and the like: keep the name
        # given at registration, without the settings the library appends.
        name = "/".join(part for part in b.get("run_name", b.get("name", "")).split("/")
                        if ":" not in part and part != "real_time")
        entry = figures.setdefault(name, {})
        if b.get("error_occurred"):
            entry["error"] = b.get("error_message", "failed")
            continue
        aggregate = b.get("aggregate_name")
        if aggregate not in (None, "median"):
            continue
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        entry["ms"] = b["real_time"] * scale
        for key in ("presents", "presents_per_s"):
            if key in b:
                entry[key] = b[key]
    return figures


def ratio(a, b):
    if a is None or b is None or b == 0:
        return None
    return a / b


class Table:
    def __init__(self):
        self.rows = []

    def add(self, figure, value, target, met, context):
        self.rows.append((figure, value, target, met, context))

    def verdict(self, met):
        return "n/a" if met is None else ("met" if met else "MISSED")

    def text(self):
        head = ("Figure", "Ratio", "Target", "", "Measured (context)")
        rows = [head] + [(f, v, t, self.verdict(m), c) for f, v, t, m, c in self.rows]
        widths = [max(len(r[i]) for r in rows) for i in range(4)]
        out = []
        for i, r in enumerate(rows):
            out.append("  ".join(r[j].ljust(widths[j]) for j in range(4)) + "  " + r[4])
            if i == 0:
                out.append("-" * (sum(widths) + 8 + 20))
        return "\n".join(out)

    def markdown(self):
        out = ["| Figure | Ratio | Target | | Measured (context) |", "|---|---|---|---|---|"]
        for f, v, t, m, c in self.rows:
            out.append("| %s | %s | %s | %s | %s |" % (f, v, t, self.verdict(m), c))
        return "\n".join(out)


def fmt(x, digits=2):
    return "n/a" if x is None else "%.*f" % (digits, x)


def ms(x):
    if x is None:
        return "n/a"
    return "%.3g ms" % x if x < 100 else "%.0f ms" % x


def shell_rows(t, shell_path, notes):
    """The batch interpreter's rows, from shell_bench.py's figures."""
    try:
        with open(shell_path) as f:
            shell = json.load(f)
    except (OSError, ValueError):
        shell = {}
        notes.append("the batch interpreter's runs failed; their rows are n/a")
    rows = (
        ("loop", "Batch loop of 10,000 turns (SET, IF, GOTO): ours / dash's", 2.0),
        ("loop_fresh", "The same loop in a batch file written just before: ours / dash's", None),
        ("straight", "Batch, 100,000 ECHO lines to a file: ours / dash's", 1.2),
        ("goto", "Batch, 20 GOTOs past 100,000 lines: ours / DOSBox shell's", 0.5),
        ("dirb", "DIR /B of 100,000 files to a file: ours / ls -1's", 1.2),
        ("for", "FOR over 20,000 files, ECHO each: ours / dash's", 1.2),
    )
    peer_names = {"goto": "DOSBox (net of its start)", "dirb": "ls"}
    for key, label, target in rows:
        run = shell.get(key, {})
        r = run.get("ratio")
        t.add(label, fmt(r, 2 if r is None or r >= 0.1 else 4),
              "<= %.2f" % target if target else "context",
              None if r is None or target is None else r <= target,
              "ours %s, %s %s; medians of %s rounds" % (
                  ms(run["ours_median_s"] * 1000) if "ours_median_s" in run else "n/a",
                  peer_names.get(key, "dash"),
                  ms(run["peer_median_s"] * 1000) if "peer_median_s" in run else "n/a",
                  len(run.get("ratios", [])) or "n/a"))
    peaks = {k: v.get("peak_rss_kib") for k, v in shell.items() if v.get("peak_rss_kib")}
    small = [peaks[k] for k in ("loop", "straight", "goto") if k in peaks]
    mib = max(small) / 1024 if small else None
    t.add("Batch peak resident memory, MiB", fmt(mib), "< 3", None if mib is None else mib < 3,
          "the largest of the loop, ECHO and GOTO runs; DIR /B %s MiB, FOR %s MiB" % (
              fmt(peaks["dirb"] / 1024 if "dirb" in peaks else None),
              fmt(peaks["for"] / 1024 if "for" in peaks else None)))


def table(markdown_path, terminal_path, shell_path, inproc_paths):
    inproc = load_inproc(inproc_paths)
    try:
        with open(terminal_path) as f:
            term = json.load(f)
    except (OSError, ValueError):
        term = {"programs": {}, "idle": {}}
    t = Table()
    notes = []

    def bench(name):
        entry = inproc.get(name, {})
        if "error" in entry:
            notes.append("%s: %s" % (name, entry["error"]))
        return entry.get("ms")

    # 1. Index build.
    ours, copy = bench("IndexBuild"), bench("PlainCopy")
    r = ratio(copy, ours)
    presents = inproc.get("IndexBuild", {}).get("presents_per_s")
    t.add("Index build: copy time / ours (100 MB)", fmt(r), ">= 0.40",
          None if r is None else r >= 0.4,
          "ours %s, copy %s, %s presents/s" % (ms(ours), ms(copy), fmt(presents, 0)))

    plain = bench("PlainNormaliser")
    r = ratio(plain, ours)
    t.add("Index build: plain normaliser's time / ours (100 MB)", fmt(r), ">= 1.00",
          None if r is None else r >= 1.0,
          "ours %s, a plain native single-pass normaliser %s" % (ms(ours), ms(plain)))

    # 2. Page load.
    loads = {n: bench("PageLoad/" + n) for n in
             ("100MB/first", "100MB/last", "100KB/first", "100KB/last")}
    known = [v for v in loads.values() if v is not None]
    r = max(known) / min(known) if len(known) == len(loads) and min(known) > 0 else None
    t.add("Page load: slowest / fastest", fmt(r), "< 1.50", None if r is None else r < 1.5,
          ", ".join("%s %s" % (n, "n/a" if v is None else "%.1f us" % (v * 1000))
                    for n, v in loads.items()))
    ascii, utf8 = bench("PageDraw/ascii"), bench("PageDraw/utf8")
    r = ratio(utf8, ascii)
    t.add("Page draw: UTF-8 lines / ASCII lines", fmt(r), "< 2.00", None if r is None else r < 2.0,
          "ascii %s, utf8 %s" % tuple("n/a" if v is None else "%.1f us" % (v * 1000)
                                      for v in (ascii, utf8)))

    progs = term.get("programs", {})

    def prog(name):
        p = progs.get(name, {})
        if "error" in p:
            notes.append("%s: %s" % (name, p["error"].splitlines()[0]))
        return p

    qx, fzf, dialog = prog("qx"), prog("fzf"), prog("dialog")
    for name in ("fzf", "dialog"):
        if name not in progs:
            notes.append("%s: not installed, its rows are n/a" % name)

    # 3. Start-up.
    for peer, p, target in (("fzf", fzf, 0.2), ("dialog", dialog, 1.0)):
        r = ratio(qx.get("start_ms"), p.get("start_ms"))
        t.add("Start-up: ours / %s's" % peer, fmt(r), "< %.2f" % target,
              None if r is None else r < target,
              "ours %s, %s %s; to the last byte: ours %s, %s %s"
              % (ms(qx.get("start_ms")), peer, ms(p.get("start_ms")),
                 ms(qx.get("start_last_byte_ms")), peer, ms(p.get("start_last_byte_ms"))))

    # 4. Keys.
    qkeys = qx.get("keys", {})
    for series, label in (("highlight", "highlight move"), ("page", "page change")):
        k = qkeys.get(series, {})
        r = ratio(k.get("bytes_total"), k.get("least_bytes_total"))
        t.add("Keys, %s: our bytes / changed cells' least" % label, fmt(r), "<= 1.50",
              None if r is None else r <= 1.5,
              "%s bytes, least %s (medians of %s keys)" % (
                  fmt(k.get("bytes_median"), 0), fmt(k.get("least_bytes_median"), 0),
                  k.get("keys", "n/a")))
    ours_latency = qkeys.get("highlight", {}).get("latency_ms_median")
    page_latency = qkeys.get("page", {}).get("latency_ms_median")
    for peer, p, target, op in (("fzf", fzf, 0.2, "<"), ("dialog", dialog, 1.5, "<=")):
        k = p.get("keys", {}).get("down", {})
        peer_latency = k.get("latency_ms_median")
        r = ratio(ours_latency, peer_latency)
        met = None if r is None else (r < target if op == "<" else r <= target)
        t.add("Keys: our latency / %s's Down" % peer, fmt(r), "%s %.2f" % (op, target), met,
              "ours %s (page change %s), %s %s with %s bytes" % (
                  ms(ours_latency), ms(page_latency), peer, ms(peer_latency),
                  fmt(k.get("bytes_median"), 0)))

    # 5. Idle.
    idle = term.get("idle", {})
    q = idle.get("qx", {})
    context_peers = "; ".join(
        "%s %s/s, %s %%, %s MiB" % (n, fmt(idle[n]["wakeups_per_s"], 1),
                                     fmt(idle[n]["cpu_percent"], 3),
                                     fmt(idle[n]["peak_rss_kib"] / 1024 if idle[n].get(
                                         "peak_rss_kib") else None, 1))
        for n in ("fzf", "dialog") if n in idle)
    w = q.get("wakeups_per_s")
    t.add("Idle: wake-ups per second", fmt(w), "<= 1", None if w is None else w <= 1,
          "over %s s; %s" % (q.get("seconds", "n/a"), context_peers or "no peers"))
    c = q.get("cpu_percent")
    t.add("Idle: CPU, % of a core", fmt(c, 4), "< 0.05", None if c is None else c < 0.05, "")
    rss = q.get("peak_rss_kib")
    mib = None if rss is None else rss / 1024
    t.add("Peak resident memory, MiB", fmt(mib), "< 5", None if mib is None else mib < 5,
          "with the 998-line page loaded")

    # 6. Scale: start-up on large folders against ls on the same folder.
    scale = term.get("scale", {})
    for entries in SCALE_ENTRIES:
        run = scale.get("scale%d" % entries, {})
        if "error" in run:
            notes.append("scale%d: %s" % (entries, run["error"].splitlines()[0]))
        r = ratio(run.get("start_ms"), run.get("command_ms_median"))
        target = 1.0 if entries == max(SCALE_ENTRIES) else None
        t.add("Start-up, %s entries: ours / ls's" % format(entries, ","), fmt(r),
              "<= 1.00" if target else "context",
              None if r is None or target is None else r <= target,
              "ours %s, ls %s (its output to a pipe); medians of %s, started in turn"
              % (ms(run.get("start_ms")), ms(run.get("command_ms_median")),
                 len(run.get("starts_ms", [])) or "n/a"))
    big = scale.get("scale%d" % max(SCALE_ENTRIES), {})
    rss = big.get("peak_rss_kib")
    mib = None if rss is None else rss / 1024
    t.add("Peak resident memory, %s entries, MiB" % format(max(SCALE_ENTRIES), ","), fmt(mib),
          "< 16", None if mib is None else mib < 16, "at the first frame")

    # 7. The batch interpreter against the Unix shell and DOSBox's.
    shell_rows(t, shell_path, notes)

    text = t.text()
    print(text)
    for note in notes:
        print("note: " + note)
    markdown = t.markdown()
    if notes:
        markdown += "\n\n" + "\n".join("- " + n for n in notes)
    with open(markdown_path, "w") as f:
        f.write(markdown + "\n")
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "folders":
        return folders(argv[2])
    if len(argv) == 4 and argv[1] == "config":
        json.dump(config(argv[2], argv[3]), sys.stdout, indent=1)
        return 0
    if len(argv) >= 5 and argv[1] == "table":
        return table(argv[2], argv[3], argv[4], argv[5:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
