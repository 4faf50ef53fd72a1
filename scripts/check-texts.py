#!/usr/bin/env python3
"""Keeps the user's texts in the catalogue.

Fails when a Russian string literal in the application's QML or C++ does not
go through one of the catalogue's functions (qsTr, tr, QT_TRANSLATE_NOOP,
QCoreApplication::translate, ...), when a text with a count lacks one of its
plural forms in the catalogue, or when the catalogue
(src/app/texts/translations/quellarion_ru.ts) is out of step with the sources.

    scripts/check-texts.py [--lupdate PATH]           check
    scripts/check-texts.py [--lupdate PATH] --update  refresh the catalogue

After --update, fill in the plural forms of new texts with a count (the
<numerusform> entries: one, few, many) and drop their type="unfinished".
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CATALOGUE = os.path.join(ROOT, "src", "app", "texts", "translations", "quellarion_ru.ts")
LUPDATE_OPTIONS = ["-locations", "none", "-no-obsolete", "-source-language", "ru", "-target-language", "ru",
                   "-I", os.path.join(ROOT, "src", "app", "texts"), "-I", os.path.join(ROOT, "src", "app", "ui"),
                   "-I", os.path.join(ROOT, "src", "app", "desktop"), "-I", os.path.join(ROOT, "src", "core")]

# Russian literals that are not the application's words, with the reason.
NOT_USER_TEXT = {
    "src/core/config/default_bypass_apps.cpp": "names of other programs, written as their makers write them",
}

CATALOGUE_CALL = re.compile(
    r"\b(?:qsTr|qsTranslate|qsTrId|QT_TR_NOOP|QT_TRANSLATE_NOOP|QT_TR_N_NOOP|QT_TRANSLATE_N_NOOP|QT_TRID_NOOP"
    r"|tr|translate)\s*\(")
CYRILLIC = re.compile("[\u0400-\u04ff]")


def sources():
    """The files whose texts the catalogue holds, as lupdate reads them."""
    found = []
    for top, extensions in (("src/app", (".cpp", ".h", ".qml")), ("src/core", (".cpp", ".h"))):
        for folder, _, names in os.walk(os.path.join(ROOT, top)):
            found += [os.path.join(folder, n) for n in names if n.endswith(extensions)]
    return sorted(found)


def blank_comments(text):
    """The text with comments replaced by spaces (offsets kept) and the
    string literals found: a list of (start, end) offsets."""
    out = list(text)
    literals = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out[i:end] = " " * (end - i)
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out[i:end] = [ch if ch == "\n" else " " for ch in text[i:end]]
            i = end
        elif c == "R" and text.startswith('R"', i) and not (i and (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i)
            delimiter = ")" + text[i + 2:open_paren] + '"'
            end = text.find(delimiter, open_paren)
            end = n if end < 0 else end + len(delimiter)
            literals.append((i, end))
            i = end
        elif c in "\"'`":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            literals.append((i, j + 1))
            i = j + 1
        else:
            i += 1
    return "".join(out), literals


def catalogue_spans(text, literals):
    """The argument lists of the catalogue's functions."""
    spans = []
    starts = {start: end for start, end in literals}
    for m in CATALOGUE_CALL.finditer(text):
        depth, i = 0, m.end() - 1
        while i < len(text):
            if i in starts:
                i = starts[i]
                continue
            if text[i] == "(":
                depth += 1
            elif text[i] == ")":
                depth -= 1
                if depth == 0:
                    break
            i += 1
        spans.append((m.end() - 1, i))
    return spans


def loose_literals():
    faults = []
    for path in sources():
        relative = os.path.relpath(path, ROOT)
        if relative in NOT_USER_TEXT:
            continue
        with open(path, encoding="utf-8") as f:
            original = f.read()
        text, literals = blank_comments(original)
        literals = [(s, e) for s, e in literals if text[s:e].strip() and CYRILLIC.search(original[s:e])]
        if not literals:
            continue
        spans = catalogue_spans(text, literals)
        for start, end in literals:
            if not any(a < start < b for a, b in spans):
                line = original.count("\n", 0, start) + 1
                faults.append(f"{relative}:{line}: text outside the catalogue: {original[start:end][:60]}")
    return faults


def unfinished_plurals(path):
    faults = []
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            if message.get("numerus") != "yes":
                continue
            translation = message.find("translation")
            forms = [f.text or "" for f in translation.iter("numerusform")]
            if translation.get("type") == "unfinished" or len(forms) != 3 or not all(forms):
                faults.append(f"{name}: \"{message.findtext('source')}\" lacks its three plural forms")
    return faults


def run_lupdate(lupdate, ts):
    with tempfile.NamedTemporaryFile("w", suffix=".lst", delete=False) as listing:
        listing.write("\n".join(sources()) + "\n")
    try:
        subprocess.run([lupdate, "-silent", *LUPDATE_OPTIONS, "@" + listing.name, "-ts", ts],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        os.unlink(listing.name)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lupdate", default=shutil.which("lupdate") or "/usr/lib/qt6/bin/lupdate")
    parser.add_argument("--update", action="store_true", help="refresh the catalogue from the sources")
    args = parser.parse_args()

    if args.update:
        run_lupdate(args.lupdate, CATALOGUE)
        faults = unfinished_plurals(CATALOGUE)
        print("\n".join(faults))
        return 0

    faults = loose_literals()
    with tempfile.TemporaryDirectory() as scratch:
        fresh = os.path.join(scratch, "quellarion_ru.ts")
        shutil.copyfile(CATALOGUE, fresh)
        run_lupdate(args.lupdate, fresh)
        with open(CATALOGUE, encoding="utf-8") as a, open(fresh, encoding="utf-8") as b:
            if a.read() != b.read():
                faults.append(f"{os.path.relpath(CATALOGUE, ROOT)} is out of step with the sources: "
                              "run scripts/check-texts.py --update")
    faults += unfinished_plurals(CATALOGUE)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
