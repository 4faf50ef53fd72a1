#!/usr/bin/env bash
# Compiles the installer script with makensis against a staged release
# folder, as build-release.ps1 does on the Windows build machine, and reads
# what the compiled installer does from makensis' own account of every
# instruction (-V4), not from the script's text:
#   - it installs every file of the release folder and nothing else, only
#     into Program Files (no folder page, the folder fixed at start);
#   - it runs the Visual C++ runtime installer quietly and fails on its
#     errors;
#   - the uninstaller deletes exactly the files installed (plus its own
#     uninstall.exe), removes folders only when empty (no recursive
#     delete), runs the clean-up script from the install folder and asks
#     before removing the user's data;
#   - running programs are ended only by their own paths;
#   - the signing command signs the uninstaller before it is packed, then
#     the installer.
# The folder is what `cmake --install` lays out for a Windows release
# (versions, notices, clean-up script) plus empty stand-ins for the
# executable and for what build-release.ps1 adds.
#
#   scripts/check-windows-installer.sh BUILD_DIR
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$(cd "$1" && pwd)"
work="$build_dir/windows-installer"
release="$work/release"
redist="$work/redist"
fail() { echo "check-windows-installer: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$release" "$redist"

# The release script's check of the folders compiled into OpenSSL: an
# OpenSSL built for Program Files passes, one built for a folder any
# account can create (or one that climbs out of Program Files) fails.
openssl_check() { # NAME OPENSSLDIR -> exit status of the check
  printf 'MZ\0OPENSSLDIR: "%s"\0ENGINESDIR: "C:\\Program Files\\OpenSSL\\lib\\engines-3"\0MODULESDIR: "C:\\Program Files\\OpenSSL\\lib\\ossl-modules"\0' \
    "$2" >"$work/$1.dll"
  cmake -DLIBRARY="$work/$1.dll" "-DINSTALL_DIR=C:\Program Files\Quellarion" \
    -P "$source_dir/packaging/windows/check-openssl-dirs.cmake" >/dev/null 2>&1
}
openssl_check program-files 'C:\Program Files\Common Files\SSL' || fail "an OpenSSL built for Program Files was refused"
openssl_check install-folder 'C:\Program Files\Quellarion\ssl' || fail "an OpenSSL built for the install folder was refused"
openssl_check user-folder 'C:\usr\local\ssl' && fail "an OpenSSL built for C:\usr\local\ssl passed"
openssl_check climbing 'C:\Program Files\..\usr\ssl' && fail "an OpenSSL built for a folder climbing out of Program Files passed"
grep -q 'NSIS 3.09 or newer' "$source_dir/packaging/windows/build-release.ps1" || fail "the release script pins no NSIS version"
cmake --install "$build_dir" --component windows_release --prefix "$release" >/dev/null
for file in quellarion.exe xray.exe geoip.dat geosite.dat tun2socks.exe wintun.dll Qt6Core.dll \
  libcrypto-3-x64.dll libssl-3-x64.dll; do
  : > "$release/$file"
done
mkdir -p "$release/qml/QtQuick/Controls" "$release/platforms" "$release/tls"
: > "$release/qml/QtQuick/Controls/qmldir"
: > "$release/platforms/qwindows.dll"
: > "$release/tls/qopensslbackend.dll"
: > "$redist/vc_redist.x64.exe"
cmake -DRELEASE_DIR="$release" -DOUT="$work/release-files.nsh" -P "$source_dir/packaging/windows/release-files.cmake"

# A signer that only records what it was given, in order.
cat >"$work/sign.sh" <<'SH'
#!/bin/sh
echo "$1 $(head -c 2 "$1")" >>"$(dirname "$0")/signed.log"
SH
chmod +x "$work/sign.sh"

version="$(sed -n 's/^project(Quellarion VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt").0"
makensis -V4 -WX -DRELEASE_DIR="$release" -DFILE_LIST="$work/release-files.nsh" -DREDIST_DIR="$redist" \
  -DPRODUCT_VERSION="$version" -DOUTFILE="$work/quellarion-setup.exe" -DSIGN_COMMAND="$work/sign.sh" \
  "$source_dir/packaging/windows/installer.nsi" >"$work/makensis.log" ||
  { tail -30 "$work/makensis.log" >&2; fail "makensis failed"; }
test -s "$work/quellarion-setup.exe" || fail "no installer written"

python3 - "$work/makensis.log" "$release" "$work/signed.log" "$work/quellarion-setup.exe" <<'PY'
import os, re, sys

log, release, signed, setup = sys.argv[1:]
problems = []
def check(ok, what):
    if not ok:
        problems.append(what)

lines = open(log, encoding="utf-8", errors="replace").read().splitlines()
def section(name):
    start = lines.index(f'Section: "{name}"')
    end = lines.index("SectionEnd", start)
    return lines[start:end]
def function(name):
    start = lines.index(f'Function: "{name}"')
    end = lines.index("FunctionEnd", start)
    return lines[start:end]

files = sorted(os.path.relpath(os.path.join(d, f), release).replace("/", "\\")
               for d, _, names in os.walk(release) for f in names)
install = section("Quellarion")
uninstall = section("Uninstall")

# Installed: each file of the release folder once, into $INSTDIR.
installed, out_path = [], None
for line in install:
    m = re.match(r'SetOutPath: "(.*)"', line)
    if m:
        out_path = m.group(1)
    m = re.match(r'File: "([^"]+)" \d+ bytes', line)
    if m and out_path and out_path.startswith("$INSTDIR"):
        sub = out_path[len("$INSTDIR"):].lstrip("\\")
        installed.append((sub + "\\" if sub else "") + m.group(1))
check(sorted(installed) == files, f"installed files differ from the release folder: {sorted(set(installed) ^ set(files))}")
check(not any(l.startswith("Page: directory") or "MUI_PAGE_DIRECTORY" in l for l in lines), "a folder page lets the user choose")
check('InstallDir: "$PROGRAMFILES64\\Quellarion"' in lines, "the install folder is not in Program Files")
check('StrCpy $INSTDIR "$PROGRAMFILES64\\Quellarion" () ()' in function(".onInit")
      or any(l.startswith('StrCpy: $INSTDIR "$PROGRAMFILES64\\Quellarion"') for l in function(".onInit")),
      "the folder is not fixed at start (a /D= would move it)")

# The runtime: run quietly, its result read.
redist = [l for l in install if l.startswith("ExecWait:") and "vc_redist.x64.exe" in l]
check(len(redist) == 1 and '"$PLUGINSDIR\\vc_redist.x64.exe" /install /quiet /norestart' in redist[0]
      and "(->$0)" in redist[0], f"the runtime installer does not run quietly with its result read: {redist}")
check(any('File: "vc_redist.x64.exe"' in l for l in install), "the runtime installer is not packed")
check(not any(f.lower().startswith("vc_redist") for f in files), "the runtime installer is copied into the install folder")

# Uninstalled: exactly those files, folders only when empty, nothing recursive.
deleted = [m.group(1) for l in uninstall for m in [re.match(r'Delete: "\$INSTDIR\\(.*)"', l)] if m]
check(sorted(deleted) == sorted(files + ["uninstall.exe"]), f"uninstaller deletes other files: {sorted(set(deleted) ^ set(files + ['uninstall.exe']))}")
check(not any(re.match(r"(RMDir|Delete): /r", l) or "/REBOOTOK /r" in l for l in lines), "a recursive delete")
check(not any(re.match(r'Delete: ".*[*?]', l) for l in uninstall), "a wildcard delete")
check(any("-File \"$INSTDIR\\uninstall-cleanup.ps1\"" in l for l in uninstall), "the clean-up script does not run from the install folder")
# The data goes only after a yes: a yes/no question (4) that skips setting
# the clean-up script's -RemoveData on no.
asked = [i for i, l in enumerate(uninstall) if re.match(r"MessageBox: (\d+):", l)
         and int(re.match(r"MessageBox: (\d+):", l).group(1)) & 0xF == 4 and "(on IDNO goto" in l]
check(len(asked) == 1 and uninstall[asked[0] + 1] == 'StrCpy $1 "-RemoveData" () ()'
      and any(l.endswith("uninstall-cleanup.ps1\" $1") for l in uninstall[asked[0]:]),
      "the user is not asked before the data goes")

# The network guards: removed by the client itself, before its files go;
# no firewall rule or policy named here.
guards = [i for i, l in enumerate(uninstall) if "Exec" in l and "--remove-network-guards" in l]
check(len(guards) == 1 and '"$INSTDIR\\quellarion.exe" --remove-network-guards' in uninstall[guards[0]]
      and guards[0] < min(i for i, l in enumerate(uninstall) if l.startswith('Delete: "$INSTDIR\\')),
      "the client does not remove its network guards before its files go")
check(not any("advfirewall" in l or "Qrion" in l for l in lines), "the installer names firewall rules or policy")

# Ending programs: only the client's own three, by path.
for name in ("EndRunningProgram", "un.EndRunningProgram"):
    body = "\n".join(function(name))
    check("Get-Process | Where-Object" not in body and "-like" not in body, f"{name} matches programs by folder")
    check('$own -contains $_.Path' in body.replace("$$", "$"), f"{name} does not end programs by their own paths")

# Signing: the uninstaller (a PE file) before it is packed, then the installer.
order = [l.rsplit(" ", 1) for l in open(signed).read().splitlines()] if os.path.exists(signed) else []
check(len(order) == 2 and order[1][0] == setup and order[0][0] != setup, f"signing order: {order}")
check(all(magic == "MZ" for _, magic in order), "a signed file is not a program")

if problems:
    print("check-windows-installer:\n  " + "\n  ".join(problems), file=sys.stderr)
    sys.exit(1)
print(f"installer compiled and read: {len(files)} files, runtime, uninstall list, signing order")
PY
