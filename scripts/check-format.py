#!/usr/bin/env python3
"""Checks the C++ sources against .clang-format.

Files written before the style was set are listed in
scripts/format-pending.txt and are formatted when next touched, so that no
commit mixes a mass reformat with a change of behaviour. A listed file that
now passes is reported, so the list only shrinks.

    scripts/check-format.py            check
    scripts/check-format.py --fix F..  format the named files and drop them
                                       from the list
"""
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
PENDING = ROOT / "scripts" / "format-pending.txt"
FOLDERS = ("src", "tests", "tools", "bench", "fuzz")


def sources():
    listed = subprocess.run(["git", "ls-files", "--", *FOLDERS], cwd=ROOT, check=True,
                            capture_output=True, text=True).stdout.split()
    return sorted(p for p in listed if p.endswith((".cpp", ".h")) and (ROOT / p).exists())


def pending():
    if not PENDING.exists():
        return set()
    return {line.strip() for line in PENDING.read_text().splitlines()
            if line.strip() and not line.startswith("#")}


def formatted(path):
    run = subprocess.run(["clang-format", "--dry-run", "-Werror", path], cwd=ROOT, capture_output=True, text=True)
    return run.returncode == 0


def write_pending(paths):
    header = "# Sources not yet in the .clang-format style; formatted when next touched.\n"
    PENDING.write_text(header + "".join(p + "\n" for p in sorted(paths)))


def main():
    waiting = pending()
    if sys.argv[1:2] == ["--fix"]:
        files = sys.argv[2:]
        subprocess.run(["clang-format", "-i", *files], cwd=ROOT, check=True)
        write_pending(waiting - {str(Path(f).resolve().relative_to(ROOT)) for f in files})
        return 0
    failures = []
    for path in sources():
        ok = formatted(path)
        if path in waiting and ok:
            failures.append(f"{path}: now formatted; remove it from {PENDING.relative_to(ROOT)}")
        elif path not in waiting and not ok:
            failures.append(f"{path}: not formatted; run scripts/check-format.py --fix {path}")
    gone = waiting - set(sources())
    failures += [f"{path}: listed in {PENDING.relative_to(ROOT)} but no longer exists" for path in sorted(gone)]
    for line in failures:
        print(line, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
