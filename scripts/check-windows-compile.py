#!/usr/bin/env python3
"""Compiles every translation unit under src/ and tests/support/standins/ for 64-bit
Windows in syntax-only mode, so a mistake inside an `#ifdef Q_OS_WIN` branch
fails here instead of on a user's machine.

    scripts/check-windows-compile.py BUILD_DIR [FILE...]

Given FILEs, only those are compiled (and the resource script is skipped).

BUILD_DIR is a configured and built Linux tree (CMAKE_EXPORT_COMPILE_COMMANDS
is on): its compile_commands.json gives each file the project's own compile
definitions and include folders, and its autogen folders hold the moc output
the sources include. A file that CMake builds only for Windows (so it is
missing from the Linux database) borrows the flags of a neighbour in its
folder. The compiler is Debian's mingw-w64 g++, POSIX-threads flavour.

The headers. The Qt, QCoro, QtKeychain, nlohmann-json, nghttp2 and OpenSSL headers are
the Linux packages' own: apart from a few configuration headers they are the
same text on every platform. None of them is reached through /usr/include,
which would put glibc's headers in reach of `#include <...>`; instead
BUILD_DIR/windows-check/include holds a staged copy made of symbolic links:

    qt6/         every Qt module folder; QtCore, QtGui and QtNetwork are real
                 folders of per-file links in which the generated feature
                 headers (qconfig.h, qtcore-config.h, qtgui-config.h,
                 qtnetwork-config.h) are edited copies: the features that
                 only a Linux build has (glib, inotify, xcb, fontconfig,
                 getifaddrs, ...) are switched off and the Windows ones
                 (schannel, sspi) on, as in Qt's own Windows builds. Every
                 edit must match, so a changed header shows up here.
    mkspecs/     Qt's win32-g++ platform folder in place of linux-g++.
    qcoro6/ qt6keychain/ nlohmann/ nghttp2/   links to the installed folders.
    openssl/     links to the public headers, with configuration.h edited
                 for LLP64 (64-bit `long long`, 32-bit `long`) as OpenSSL's
                 mingw64 target generates it.

Any other system include folder in the database is an error: teach this
script about it rather than let it reach a Linux header. The compiler's own
search list is checked for /usr/include too.
"""

import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

COMPILER = "x86_64-w64-mingw32-g++-posix"
RESOURCE_COMPILER = "x86_64-w64-mingw32-windres"
QT_INCLUDE = Path("/usr/include/x86_64-linux-gnu/qt6")
QT_MKSPECS = Path("/usr/lib/x86_64-linux-gnu/qt6/mkspecs")
SYSTEM_INCLUDE = Path("/usr/include")
OPENSSL_ARCH = Path("/usr/include/x86_64-linux-gnu/openssl")

# What Qt's Windows platform target adds to every compile.
WINDOWS_DEFINES = ["-DUNICODE", "-D_UNICODE", "-DWIN32", "-DWIN64", "-D_WIN64",
                   "-DMINGW_HAS_SECURE_API=1", "-D_ENABLE_EXTENDED_ALIGNED_STORAGE"]

# (header, pattern, replacement): each pattern must match at least once.
HEADER_EDITS = [
    ("QtCore/qconfig.h", r"QT_FEATURE_reduce_relocations 1", "QT_FEATURE_reduce_relocations -1"),
    ("QtCore/qconfig.h", r"#define QT_REDUCE_RELOCATIONS\n", ""),
    ("QtCore/qtcore-config.h", r"QT_FEATURE_glib 1", "QT_FEATURE_glib -1"),
    ("QtCore/qtcore-config.h", r"QT_FEATURE_eventfd 1", "QT_FEATURE_eventfd -1"),
    ("QtCore/qtcore-config.h", r"QT_FEATURE_inotify 1", "QT_FEATURE_inotify -1"),
    ("QtCore/qtcore-config.h", r"#define QT_THREADSAFE_CLOEXEC 1\n", ""),
    ("QtGui/qtgui-config.h", r"QT_FEATURE_accessibility_atspi_bridge 1", "QT_FEATURE_accessibility_atspi_bridge -1"),
    ("QtGui/qtgui-config.h", r"QT_FEATURE_fontconfig 1", "QT_FEATURE_fontconfig -1"),
    ("QtGui/qtgui-config.h", r"QT_FEATURE_egl 1", "QT_FEATURE_egl -1"),
    ("QtGui/qtgui-config.h", r"QT_FEATURE_xcb 1", "QT_FEATURE_xcb -1"),
    ("QtGui/qtgui-config.h", r"QT_FEATURE_xcb_glx_plugin 1", "QT_FEATURE_xcb_glx_plugin -1"),
    ("QtNetwork/qtnetwork-config.h", r"QT_FEATURE_getifaddrs 1", "QT_FEATURE_getifaddrs -1"),
    ("QtNetwork/qtnetwork-config.h", r"QT_FEATURE_ipv6ifname 1", "QT_FEATURE_ipv6ifname -1"),
    ("QtNetwork/qtnetwork-config.h", r"QT_FEATURE_schannel -1", "QT_FEATURE_schannel 1"),
    ("QtNetwork/qtnetwork-config.h", r"QT_FEATURE_sctp 1", "QT_FEATURE_sctp -1"),
    ("QtNetwork/qtnetwork-config.h", r"QT_FEATURE_gssapi 1", "QT_FEATURE_gssapi -1"),
    ("QtNetwork/qtnetwork-config.h", r"QT_FEATURE_sspi -1", "QT_FEATURE_sspi 1"),
    ("QtNetwork/qtnetwork-config.h", r"#define QT_NO_SSPI 1\n", ""),
    ("openssl/configuration.h", r"#  define SIXTY_FOUR_BIT_LONG", "#  undef SIXTY_FOUR_BIT_LONG"),
    ("openssl/configuration.h", r"#  undef SIXTY_FOUR_BIT\b", "#  define SIXTY_FOUR_BIT"),
]


def fail(message):
    print(f"check-windows-compile: {message}", file=sys.stderr)
    sys.exit(1)


def link_tree(source, target, edited):
    """A folder of links to `source`'s entries, with `edited` files copied."""
    target.mkdir(parents=True)
    for entry in source.iterdir():
        if entry.name not in edited:
            (target / entry.name).symlink_to(entry)
    for name in edited:
        shutil.copyfile(source / name, target / name)


def stage_headers(stage):
    if stage.exists():
        shutil.rmtree(stage)
    edits = HEADER_EDITS
    edited = {}
    for header, _, _ in edits:
        folder, name = header.split("/")
        edited.setdefault(folder, set()).add(name)

    qt = stage / "qt6"
    qt.mkdir(parents=True)
    for module in QT_INCLUDE.iterdir():
        if module.name in edited:
            link_tree(module, qt / module.name, edited[module.name])
        else:
            (qt / module.name).symlink_to(module)
    (stage / "mkspecs").symlink_to(QT_MKSPECS / "win32-g++")
    for name in ("qcoro6", "qt6keychain", "nlohmann", "nghttp2"):
        (stage / name).symlink_to(SYSTEM_INCLUDE / name)
    link_tree(SYSTEM_INCLUDE / "openssl", stage / "openssl", set())
    for entry in OPENSSL_ARCH.iterdir():
        shutil.copyfile(entry, stage / "openssl" / entry.name)

    for header, pattern, replacement in edits:
        folder, _ = header.split("/")
        path = (qt if folder.startswith("Qt") else stage) / header
        text = path.read_text()
        changed, count = re.subn(pattern, replacement, text)
        if count == 0:
            fail(f"{header}: no match for {pattern!r}; the installed header changed")
        path.write_text(changed)


def map_include(path, source_dir, build_dir, stage):
    """The staged folder that stands for a Linux include folder."""
    resolved = Path(path)
    for root in (source_dir, build_dir):
        if resolved == root or root in resolved.parents:
            return str(resolved)
    if resolved == QT_INCLUDE or QT_INCLUDE in resolved.parents:
        return str(stage / "qt6" / resolved.relative_to(QT_INCLUDE))
    if QT_MKSPECS in resolved.parents:
        return str(stage / "mkspecs")
    if SYSTEM_INCLUDE in resolved.parents:
        relative = resolved.relative_to(SYSTEM_INCLUDE)
        if relative.parts[0] in ("qcoro6", "qt6keychain"):
            return str(stage / relative)
    fail(f"unknown system include folder {path}: stage it in this script")


def windows_flags(command, source_dir, build_dir, stage):
    """The project's definitions and include folders, mapped for Windows."""
    words = shlex.split(command)
    flags = []
    i = 1
    while i < len(words):
        word = words[i]
        if word.startswith("-D"):
            flags.append(word)
        elif word in ("-I", "-isystem"):
            i += 1
            flags += [word, map_include(words[i], source_dir, build_dir, stage)]
        elif word.startswith("-I"):
            flags.append("-I" + map_include(word[2:], source_dir, build_dir, stage))
        elif word.startswith("-isystem"):
            flags += ["-isystem", map_include(word[len("-isystem"):], source_dir, build_dir, stage)]
        elif word.startswith("-W") or word == "-fcoroutines":
            flags.append(word)
        i += 1
    return flags


def translation_units(source_dir):
    units = []
    for folder in ("src", "tests/support/standins"):
        units += sorted((source_dir / folder).rglob("*.cpp"))
    return units


def compiler_search_list():
    probe = subprocess.run([COMPILER, "-std=c++20", "-x", "c++", "-E", "-v", "-"], input="",
                           capture_output=True, text=True)
    inside = False
    folders = []
    for line in probe.stderr.splitlines():
        if line.startswith("#include <...> search starts here"):
            inside = True
        elif line.startswith("End of search list"):
            break
        elif inside:
            folders.append(line.strip())
    return folders


def main():
    if len(sys.argv) < 2:
        fail("usage: check-windows-compile.py BUILD_DIR [FILE...]")
    source_dir = Path(__file__).resolve().parent.parent
    build_dir = Path(sys.argv[1]).resolve()
    if shutil.which(COMPILER) is None:
        fail(f"{COMPILER} is missing: run scripts/setup-deps.sh")
    for folder in compiler_search_list():
        if folder.startswith(str(SYSTEM_INCLUDE)):
            fail(f"the compiler searches {folder}; Linux headers would leak in")

    stage = build_dir / "windows-check" / "include"
    stage_headers(stage)

    database = json.loads((build_dir / "compile_commands.json").read_text())
    by_file = {Path(entry["file"]).resolve(): entry["command"] for entry in database}
    by_folder = {}
    for path, command in by_file.items():
        by_folder.setdefault(path.parent, command)

    chosen = [Path(name).resolve() for name in sys.argv[2:]]
    jobs = []
    for unit in chosen or translation_units(source_dir):
        command = by_file.get(unit) or by_folder.get(unit.parent)
        if command is None:
            fail(f"no compile flags known for {unit.relative_to(source_dir)} or its folder")
        flags = windows_flags(command, source_dir, build_dir, stage)
        jobs.append([COMPILER, "-std=c++20", "-fsyntax-only", *WINDOWS_DEFINES, *flags,
                     "-isystem", str(stage), str(unit)])

    failed = []
    workers = max(1, os.cpu_count() or 1)
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        for job, result in zip(jobs, pool.map(lambda j: subprocess.run(j, capture_output=True, text=True), jobs)):
            if result.returncode != 0 or result.stderr:
                sys.stderr.write(result.stderr)
            if result.returncode != 0:
                failed.append(job[-1])

    if not chosen:
        resource = build_dir / "src" / "app" / "quellarion.rc"
        if not resource.exists():
            fail(f"{resource} is missing")
        result = subprocess.run([RESOURCE_COMPILER, "-i", str(resource), "-o",
                                 str(build_dir / "windows-check" / "quellarion.res"), "-O", "coff"],
                                capture_output=True, text=True)
        if result.returncode != 0:
            sys.stderr.write(result.stderr)
            failed.append(str(resource))

    print(f"{len(jobs)} translation units{'' if chosen else ' and the resource script'} compiled for Windows; "
          f"{len(failed)} failed")
    for path in failed:
        print(f"  failed: {os.path.relpath(path, source_dir)}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
