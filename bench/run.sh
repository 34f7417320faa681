#!/usr/bin/env bash
# `make bench`: builds, then times install.exe under Wine on a virtual display
# with a warm wineserver, against the floor program and against copy +
# regsvr32, for each build that runs here: the shipped i686 one under 32-bit
# Wine (where this machine runs 32-bit programs) and the x86_64 one; prints the
# tables and writes them to docs/benchmark.md.
#   BENCH_RUNS   measured runs of each program (default 15), after one warm-up run
#   BENCH_CPU    the CPU the Wine session runs on (default 0), or "all"
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${BENCH_RUNS:-15}
cpu=${BENCH_CPU:-0}
BUILD_TARGETS="windows-i686 windows-x86_64" . scripts/build.sh
for arch in i686 x86_64; do
  cmake --build "$BUILD_DIR/$arch" --target bench bench_steps -j"$(nproc)" >/dev/null
done
. scripts/wine-session.sh

# Each Windows call that goes through wineserver or the X server wakes another
# process. On a virtual machine, waking one on an idle CPU can take ten times as
# long as on the same CPU (44 against 3.4 microseconds for a pipe round trip on
# the machine these figures were first taken on), and that, not the programs,
# then makes up most of what is measured. So the session runs on one CPU
# (BENCH_CPU, default 0); BENCH_CPU=all lets it spread over every CPU.
if [ "$cpu" != all ]; then
  taskset -p -c "$cpu" $$ >/dev/null
  placement="the Wine session on CPU $cpu"
else
  placement="the Wine session on every CPU"
fi

# The build's own compilers weigh on the load average for a minute after they
# end: the timings wait for it to fall below 1 (a minute at most), so that
# the load printed with them is the machine's and not the build's.
for _ in $(seq 12); do
  awk '{ exit !($1 < 1) }' /proc/loadavg && break
  sleep 5
done

# A virtual display even beside a live one: nothing to see, nothing to disturb.
unset DISPLAY
wine_session_start

results_dir=$(mktemp -d)
on_exit 'rm -rf "$results_dir"' 
builds=()
emulated=no
if wine32_tested; then
  builds+=(i686)
  wine32_emulated && emulated=yes
else
  wine32_missing_line
fi
builds+=(x86_64)
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for arch in "${builds[@]}"; do
  loader=$WINE
  [ "$arch" = i686 ] && loader=$WINE32
  echo "bench: $arch build, $runs runs of each program (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  # qemu's emulation of i386 crashes in the window's timings: under it, the
  # unattended runs and their commands only.
  only=()
  [ "$arch" = i686 ] && [ "$emulated" = yes ] && only=(- unattended)
  # The sample component is found under the build's folder (Wine's drive Z:).
  TORVELINK_TEST_ROOT="Z:${BUILD_DIR//\//\\}\\$arch" \
    "$loader" "$BUILD_DIR/$arch/bench/bench.exe" "$runs" "${only[@]}" | tr -d '\r' >"$results_dir/$arch"
  # Where an unattended install's and uninstall's time goes, step by step.
  TORVELINK_TEST_ROOT="Z:${BUILD_DIR//\//\\}\\$arch" \
    "$loader" "$BUILD_DIR/$arch/bench/steps.exe" "$runs" | tr -d '\r' >"$results_dir/$arch.steps"
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

mkdir -p docs
python3 - "$results_dir" "$BUILD_DIR" "$runs" "$load_before" "$load_after" "$placement" "$emulated" <<'PY'
import datetime, os, platform, subprocess, sys

results_dir, build, runs, load_before, load_after, placement, emulated = sys.argv[1:]
builds = [arch for arch in ("i686", "x86_64") if os.path.exists(os.path.join(results_dir, arch))]
all_series = {}
for arch in builds:
    series = all_series[arch] = {}
    for line in open(os.path.join(results_dir, arch)):
        name, median, low, high, samples = line.rstrip("\n").split("\t")
        series[name] = (float(median), float(low), float(high), samples)

def size(arch, path):
    return os.path.getsize(os.path.join(build, arch, path))

# A whole install and uninstall: run k's two series added up, run by run.
for series in all_series.values():
    for name, (first, second) in {"cycle_installer": ("quietinstall_installer", "quietuninstall_installer"),
                                  "cycle_regsvr32": ("install_regsvr32", "uninstall_regsvr32")}.items():
        sums = [float(a) + float(b) for a, b in zip(series[first][3].split(","), series[second][3].split(","))]
        ordered = sorted(sums)
        middle = len(ordered) // 2
        median = ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2
        series[name] = (median, min(sums), max(sums), ",".join(f"{x:.1f}" for x in sums))

def timing(series, name):
    median, low, high, _ = series[name]
    return f"{median:.1f} ms ({low:.1f}–{high:.1f})"

# The median of the per-run ratios: run k of the installer against run k of its
# reference, taken one right after the other.
def ratio(series, name, against):
    ours = [float(x) for x in series[name][3].split(",")]
    theirs = [float(x) for x in series[against][3].split(",")]
    pairs = sorted(a / b for a, b in zip(ours, theirs))
    middle = len(pairs) // 2
    return pairs[middle] if len(pairs) % 2 else (pairs[middle - 1] + pairs[middle]) / 2

rows = [
    ("Start-up: until the state report shows", "startup_installer", "startup_floorlike",
     "floor_like.exe: visual styles, OLE, the ProgID looked up, one read-only memo in the installer's font", 1.10),
    ("Start-up, against the same window", "startup_installer", "startup_floorform",
     "floor_form.exe: floor_like.exe showing the page \"Menu\" the plain way (banner, notice, panel, heading, "
     "memo with the focus, three buttons, icon, title)", None),
    ("Start-up, for reference", "startup_installer", "startup_floor", "floor.exe: one bare window, one filled EDIT",
     None),
    ("Install: click to 正常にインストールできました。", "install_installer", "install_regsvr32",
     "`cmd /c copy` + `regsvr32 /s`", 1.0),
    ("Uninstall: click to 正常にアンインストールできました。", "uninstall_installer", "uninstall_regsvr32",
     "`regsvr32 /u /s` + `cmd /c del`", 1.0),
    ("Install: `install.exe /install /quiet`, start to exit", "quietinstall_installer", "install_regsvr32",
     "`cmd /c copy` + `regsvr32 /s`", 1.0),
    ("Uninstall: `install.exe /uninstall /quiet`, start to exit", "quietuninstall_installer", "uninstall_regsvr32",
     "`regsvr32 /u /s` + `cmd /c del`", 0.75),
    ("Install and uninstall: `/install /quiet`, then `/uninstall /quiet`", "cycle_installer", "cycle_regsvr32",
     "`cmd /c copy` + `regsvr32 /s`, then `regsvr32 /u /s` + `cmd /c del`", 1.0),
]
table = [
    "| build | | install.exe, median (min–max) | reference | reference, median (min–max) | ratio | expected |",
    "|---|---|---|---|---|---|---|",
]
for arch in builds:
    series = all_series[arch]
    for label, key, against, what, limit in rows:
        if key not in series or against not in series:
            table.append(f"| {arch} | {label} | not timed: qemu's emulation crashes in the window's timings "
                         f"| {what} | | | |")
            continue
        r = ratio(series, key, against)
        expected = "" if limit is None else f"≤ {limit:.2f}× ({'met' if r <= limit else '**not met**'})"
        table.append(f"| {arch} | {label} | {timing(series, key)} | {what} "
                     f"| {timing(series, against)} | {r:.2f}× | {expected} |")
for arch, note in (("i686", "shipped"), ("x86_64", "tested")):
    program, floor = size(arch, "startup/install.exe"), size(arch, "bench/floor.exe")
    table.append(f"| {arch} | Size, install.exe ({note}) | {program:,} bytes | floor.exe, {arch} | {floor:,} bytes "
                 f"| {program / floor:.1f}× | |")

cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "unknown")
wine = subprocess.run([os.environ["WINE"], "--version"], capture_output=True, text=True).stdout.strip()
machine = (f"{os.cpu_count()} × {cpu}, {round(os.sysconf('SC_PAGE_SIZE') * os.sysconf('SC_PHYS_PAGES') / 2**30)} GiB, "
           f"Linux {platform.release()}, {wine}; {placement}; load average {load_before} before, {load_after} after")
taken = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")

busy = max(float(load_before.split()[0]), float(load_after.split()[0])) >= 1
caution = ("\nThe machine was busy (load average 1 or more before or after the runs): these "
           "figures are noisier than usual.\n" if busy else "")

print()
print("\n".join(table))
print()
print("machine: " + machine)
if busy:
    print("bench: the load average was 1 or more: for figures to keep, run again on a quieter machine")

samples = "\n".join(f"- {arch} `{name}`: {all_series[arch][name][3]}" for arch in builds for name in all_series[arch])

# The steps of an unattended install and uninstall (bench/steps.cpp), each build's medians side by side.
steps = {}
for arch in builds:
    path = os.path.join(results_dir, arch + ".steps")
    for line in open(path) if os.path.exists(path) else []:
        name, median, calls = line.rstrip("\n").split("\t")
        steps.setdefault(name, {})[arch] = (float(median), int(calls))
step_table = ["| step | " + " | ".join(f"{arch}, median per run" for arch in builds) + " |",
              "|---|" + "---|" * len(builds)]
for name in sorted(steps):
    cells = []
    for arch in builds:
        median, calls = steps[name].get(arch, (None, 0))
        cells.append("" if median is None else f"{median:.2f} ms" + (f" ({calls} calls)" if calls > 1 else ""))
    step_table.append(f"| {name} | " + " | ".join(cells) + " |")
timed = ("both builds ran: the shipped i686 one under 32-bit Wine through qemu's user-mode emulation of "
         "i386 (this machine runs no 32-bit programs itself: every i686 time is the emulator's, and its "
         "ratios, the installer and its references both emulated, are only a rough guide), the x86_64 one "
         "under 64-bit Wine"
         if "i686" in builds and emulated == "yes" else
         "both builds ran: the shipped i686 one under 32-bit Wine, the x86_64 one under 64-bit Wine"
         if "i686" in builds else
         "only the x86_64 build ran: this machine runs no 32-bit programs, so the shipped i686 "
         "build could not be timed here")
doc = f"""# Benchmark

Taken by `make bench` ({runs} runs of each program after one warm-up run) on {taken}.
Machine: {machine}.
{caution}
{chr(10).join(table)}

Start-up runs from starting the program until its memo holds its text, read by
another program through the window; install and uninstall from the click until
the memo's last line says it succeeded, and for the references from starting the
first command until the second has ended. Each run starts from a machine without
the component. Under Wine on a virtual display (Xvfb), with a warm wineserver;
{timed}. What the numbers mean: docs/development.md, section "Performance".

## Where an unattended install's and uninstall's time goes

`bench/steps.exe` installs the sample and uninstalls it again as
`/install /quiet` and `/uninstall /quiet` do, inside its own process, through
a platform that times every operation it passes on (the creation check
included: a process of its own, `steps.exe` started again, which answers as
`install.exe` does and, like it, is a GUI program); the lock, the log (`/log`) and a whole
process of `install.exe` that does nothing (`/? /quiet`: its start and exit)
are timed on their own. Medians over {runs} runs; the operations of one kind
are added up within a run. The rest of a whole run is the process's start,
OLE's and its exit.

{chr(10).join(step_table)}

Every sample, in milliseconds:

{samples}
"""
# The section on where start-up time goes is measured by hand (variant builds,
# see the section itself) and kept from the last version of the file.
KEPT = "## Where the start-up time goes"
try:
    previous = open("docs/benchmark.md").read()
except FileNotFoundError:
    previous = ""
if KEPT in previous:
    doc += "\n" + previous[previous.index(KEPT):]
open("docs/benchmark.md", "w").write(doc)
print("bench: written to docs/benchmark.md")
PY
