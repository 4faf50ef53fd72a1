#!/usr/bin/env python3
"""Checks the core's layout: every source file of src/core (subfolders
included) is listed in src/core/CMakeLists.txt, and a folder includes only
from itself and from folders whose lists come before its own in
add_library. Checks the application's: main.cpp alone at the top of
src/app, every other C++ file in a library's folder and listed in that
folder's CMakeLists.txt."""
import os
import re
import sys

core = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "core")
with open(os.path.join(core, "CMakeLists.txt")) as f:
    cmake = f.read()
library = re.search(r"add_library\(qrion_core STATIC(.*?)\)", cmake, re.S).group(1)
order = [name.lower() for name in re.findall(r"\$\{QRION_CORE_(\w+)\}", library)]
# Listed on a line of their own, or added for one platform (target_sources).
listed = set(re.findall(r"(?<![\w/.])(\w+(?:/\w+)+\.(?:h|cpp))\b", cmake))

faults = []
for folder in sorted(os.listdir(core)):
    path = os.path.join(core, folder)
    if not os.path.isdir(path):
        continue
    if folder not in order:
        faults.append(f"{folder}/ is not part of the library")
        continue
    names = sorted(os.path.relpath(os.path.join(root, file), path)
                   for root, _, files in os.walk(path) for file in files)
    for name in names:
        if f"{folder}/{name}" not in listed:
            faults.append(f"{folder}/{name} is not listed")
        with open(os.path.join(path, name)) as f:
            for line in f:
                m = re.match(r'#include "(\w+)/', line)
                if m and m.group(1) in order and order.index(m.group(1)) > order.index(folder):
                    faults.append(f"{folder}/{name} includes from {m.group(1)}/, listed after it")
app = os.path.join(os.path.dirname(core), "app")
for name in sorted(os.listdir(app)):
    path = os.path.join(app, name)
    if name.endswith((".h", ".cpp")) and name != "main.cpp":
        faults.append(f"src/app/{name} belongs in a library's folder")
    if not os.path.isdir(path):
        continue
    lists = os.path.join(path, "CMakeLists.txt")
    if not os.path.exists(lists):
        if any(n.endswith((".h", ".cpp")) for _, _, files in os.walk(path) for n in files):
            faults.append(f"src/app/{name}/ holds C++ but builds no library")
        continue
    with open(lists) as f:
        listed = set(re.findall(r"(?<![\w/.])([\w/]+\.(?:h|cpp))\b", f.read()))
    for root, _, files in os.walk(path):
        for file in sorted(files):
            if file.endswith((".h", ".cpp")):
                relative = os.path.relpath(os.path.join(root, file), path)
                if relative not in listed:
                    faults.append(f"src/app/{name}/{relative} is not listed")
for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
