#!/usr/bin/env python3
"""Time to the first frame and peak resident memory of quellarion, started
with a stored token and a cached subscription (no network answer needed),
beside a bare Qt Quick Controls window from the same tree. Runs the two
alternately and prints both medians and the two ratios; then the time until
quellarion first draws its home screen.

Run through scripts/measure-startup.sh, which provides the display, the
keyring and the build."""
import os
import resource
import statistics
import subprocess
import sys
import time

RUNS = int(os.environ.get("QRION_MEASURE_RUNS", "7"))


def run_once(argv, until):
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    variable, line_start = until
    env = dict(os.environ, **{variable: "1"})
    started = time.monotonic()
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
    first_frame_ms = None
    for line in proc.stdout:
        if line.startswith(line_start):
            first_frame_ms = (time.monotonic() - started) * 1000.0
    if proc.wait(timeout=60) != 0 or first_frame_ms is None:
        sys.exit(f"{argv[0]} did not reach {line_start}")
    # ru_maxrss of children is the largest child so far; run in a fresh
    # child process per measurement so it is this run's peak.
    return first_frame_ms, before


FIRST_FRAME = ("QRION_EXIT_AFTER_FIRST_FRAME", "first-frame-ms")
HOME = ("QRION_EXIT_AT_HOME", "home-ms")


def measure(argv, until=FIRST_FRAME):
    # A fork per run keeps each child's peak memory separate.
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read_end)
        frame_ms, _ = run_once(argv, until)
        peak_kib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        os.write(write_end, f"{frame_ms} {peak_kib}".encode())
        os._exit(0)
    os.close(write_end)
    data = os.read(read_end, 100).decode().split()
    os.waitpid(pid, 0)
    return float(data[0]), int(data[1])


def main():
    app, bare = sys.argv[1], sys.argv[2]
    results = {"quellarion": [], "bare window": []}
    measure([bare])  # warm the file cache for both
    measure([app])
    for _ in range(RUNS):
        results["bare window"].append(measure([bare]))
        results["quellarion"].append(measure([app]))
    medians = {}
    for name, samples in results.items():
        frame = statistics.median(s[0] for s in samples)
        rss = statistics.median(s[1] for s in samples) / 1024.0
        medians[name] = (frame, rss)
        print(f"{name:12s} first frame {frame:7.1f} ms   peak RSS {rss:6.1f} MiB   ({RUNS} runs)")
    app_frame, app_rss = medians["quellarion"]
    bare_frame, bare_rss = medians["bare window"]
    print(f"ratio first frame {app_frame / bare_frame:.3f}")
    print(f"ratio peak RSS    {app_rss / bare_rss:.3f}")
    home = statistics.median(measure([app], HOME)[0] for _ in range(RUNS))
    print(f"quellarion   home screen {home:7.1f} ms   ({RUNS} runs)")


if __name__ == "__main__":
    main()
