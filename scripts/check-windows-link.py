#!/usr/bin/env python3
"""Compiles and links the Qt-free Windows layers into small Windows programs
with mingw-w64, so a wrong signature, a missing export or a missing system
library fails here and not on a user's machine.

    scripts/check-windows-link.py OUT_DIR

Each folder under tests/windows_link/ is one program: every .cpp in it, plus
the sources its `sources.txt` lists (one path a line, relative to the
repository root; '#' starts a comment), linked statically against the
libraries its `libs.txt` lists (one name a line, e.g. `fwpuclnt`). The
layers keep to the standard library and Win32, so no Qt is needed. The
programs are only linked, never run.
"""

import subprocess
import sys
from pathlib import Path

COMPILER = "x86_64-w64-mingw32-g++-posix"
FLAGS = ["-std=c++20", "-O0", "-Wall", "-Wextra", "-Werror", "-municode",
         "-DUNICODE", "-D_UNICODE", "-DWIN32_LEAN_AND_MEAN", "-DNOMINMAX",
         "-D_WIN32_WINNT=0x0A00", "-static"]


def entries(path):
    if not path.exists():
        return []
    lines = (line.split("#", 1)[0].strip() for line in path.read_text().splitlines())
    return [line for line in lines if line]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = Path(__file__).resolve().parent.parent
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    programs = sorted(p for p in (root / "tests" / "windows_link").iterdir() if p.is_dir())
    failed = []
    for program in programs:
        sources = sorted(str(p) for p in program.glob("*.cpp"))
        sources += [str(root / s) for s in entries(program / "sources.txt")]
        libs = [f"-l{name}" for name in entries(program / "libs.txt")]
        command = [COMPILER, *FLAGS, f"-I{root / 'src' / 'core'}", *sources,
                   "-o", str(out / f"{program.name}.exe"), *libs]
        result = subprocess.run(command, capture_output=True, text=True)
        if result.returncode != 0:
            failed.append(program.name)
            print(f"{program.name}: link failed\n{result.stdout}{result.stderr}", file=sys.stderr)
        else:
            print(f"{program.name}: linked")
    if failed:
        sys.exit(f"check-windows-link: {', '.join(failed)} failed")


if __name__ == "__main__":
    main()
