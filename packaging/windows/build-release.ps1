<#
.SYNOPSIS
Builds a Windows release folder of Quellarion and, with -Installer, its
signed installer. Run on the Windows build machine, from the "x64 Native
Tools" prompt of Visual Studio, from any folder.

.DESCRIPTION
1. Configures and builds the sources (Release, Ninja, tests off) against the
   Qt, QCoro, QtKeychain, nlohmann-json, nghttp2 and OpenSSL found through
   -PrefixPath.
2. `cmake --install` lays out the executable, components.json, the
   third-party notices and the uninstaller's clean-up script.
3. windeployqt adds Qt's runtime: libraries, platform and TLS plugins and the
   QML modules the screens import (not the compiler runtime: see 5). The
   QtKeychain library, OpenSSL's libcrypto and libssl (Qt's TLS uses the
   OpenSSL backend, which loads libssl by name: it must lie beside the
   executable) and, if shared, QCoro are copied from the bin folders of
   -PrefixPath.
4. The core and bridge files named in components.json (xray.exe,
   geoip.dat, geosite.dat, tun2socks.exe, wintun.dll) are copied from
   -ThirdPartyDir, where the build machine keeps the versions listed there.
   Nothing is downloaded.
5. With -Installer: quellarion.exe is signed with -SignCommand (the command
   is run with the file's path appended in double quotes, e.g.
   'signtool sign /fd SHA256 /tr http://timestamp.digicert.com /td SHA256 /a'),
   the installer's file lists are written (release-files.cmake), the Visual
   C++ runtime installer of this Visual Studio ($env:VCToolsRedistDir\
   vc_redist.x64.exe) is taken for the installer to run, and makensis
   compiles packaging\windows\installer.nsi, which signs the uninstaller
   before packing it and the installer once written, with the same command.

.EXAMPLE
.\packaging\windows\build-release.ps1 -PrefixPath "C:\Qt\6.4.3\msvc2019_64;C:\deps" -ThirdPartyDir C:\release-inputs -Installer -SignCommand "signtool sign /fd SHA256 /tr http://timestamp.digicert.com /td SHA256 /a"
#>
param(
    [Parameter(Mandatory = $true)] [string] $PrefixPath,
    [Parameter(Mandatory = $true)] [string] $ThirdPartyDir,
    [string] $BuildDir = "build\release",
    [string] $OutDir = "build\release-folder",
    [string] $BuildNumber = "1",
    [switch] $Installer,
    [string] $SignCommand = ""
)

$ErrorActionPreference = "Stop"
$source = Resolve-Path (Join-Path $PSScriptRoot "..\..")
Set-Location $source

function Invoke-Checked {
    param([string] $Program, [string[]] $Arguments)
    & $Program @Arguments
    if ($LASTEXITCODE -ne 0) { throw "$Program failed with exit code $LASTEXITCODE" }
}

Invoke-Checked cmake @("-S", ".", "-B", $BuildDir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
    "-DCMAKE_PREFIX_PATH=$PrefixPath", "-DQRION_BUILD_NUMBER=$BuildNumber",
    "-DQRION_BUILD_TESTS=OFF", "-DQRION_BUILD_BENCH=OFF", "-DQRION_DEV_OVERRIDES=OFF")
Invoke-Checked cmake @("--build", $BuildDir, "--target", "quellarion")
if (Test-Path $OutDir) { Remove-Item -Recurse -Force $OutDir }
Invoke-Checked cmake @("--install", $BuildDir, "--prefix", $OutDir)

$windeployqt = Get-Command windeployqt -ErrorAction SilentlyContinue
if (-not $windeployqt) { throw "windeployqt is not on PATH: add the Qt kit's bin folder" }
Invoke-Checked $windeployqt.Source @("--release", "--qmldir", "src\app\qml", "--no-translations",
    "--no-system-d3d-compiler", "--no-opengl-sw", "--no-compiler-runtime", (Join-Path $OutDir "quellarion.exe"))

# Libraries of the other dependencies, which windeployqt does not know:
# QtKeychain and OpenSSL's libcrypto and libssl always, QCoro and nghttp2
# when they were built shared.
$bins = $PrefixPath.Split(";") | ForEach-Object { Join-Path $_ "bin" } | Where-Object { Test-Path $_ }
foreach ($pattern in @("qt6keychain*.dll", "libcrypto-3*.dll", "libssl-3*.dll", "QCoro6*.dll", "nghttp2*.dll")) {
    $found = $bins | ForEach-Object { Get-ChildItem -Path $_ -Filter $pattern } | Where-Object { $_.Name -notmatch "d\.dll$" }
    if (-not $found -and $pattern -notin @("QCoro6*.dll", "nghttp2*.dll")) { throw "no $pattern in the bin folders of $PrefixPath" }
    $found | ForEach-Object { Copy-Item $_.FullName $OutDir }
}

# OpenSSL reads its configuration and loads engines and providers from the
# folders it was built for: they must be ones only administrators can
# change (the elevated client never reads a configuration file, but an
# OpenSSL built for "C:\usr\local\ssl" is not shipped either way).
foreach ($library in Get-ChildItem -Path $OutDir -Filter "libcrypto-3*.dll") {
    Invoke-Checked cmake @("-DLIBRARY=$($library.FullName)", "-DINSTALL_DIR=$env:ProgramFiles\Quellarion", "-P",
        "packaging\windows\check-openssl-dirs.cmake")
}

$components = Get-Content "packaging\windows\components.json" -Raw | ConvertFrom-Json
foreach ($component in $components.PSObject.Properties.Value) {
    foreach ($file in $component.files) {
        $from = Join-Path $ThirdPartyDir $file
        if (-not (Test-Path $from)) {
            throw "$file ($($component.name) $($component.version)) is missing from $ThirdPartyDir"
        }
        Copy-Item $from $OutDir
    }
}

if ($Installer) {
    if (-not $SignCommand) { throw "-Installer needs -SignCommand: an unsigned installer is blocked by SmartScreen" }
    $redist = Join-Path $env:VCToolsRedistDir "vc_redist.x64.exe"
    if (-not $env:VCToolsRedistDir -or -not (Test-Path $redist)) {
        throw "no vc_redist.x64.exe under VCToolsRedistDir: run from the x64 Native Tools prompt"
    }
    $redistDir = Join-Path $BuildDir "redist"
    New-Item -ItemType Directory -Force $redistDir | Out-Null
    Copy-Item $redist $redistDir

    # Signed before it is packed; the installer and uninstaller are signed by makensis.
    $exe = Join-Path (Resolve-Path $OutDir) "quellarion.exe"
    & cmd /c "$SignCommand `"$exe`""
    if ($LASTEXITCODE -ne 0) { throw "signing quellarion.exe failed with exit code $LASTEXITCODE" }

    # NSIS before 3.09 leaves the uninstaller's temporary copy where users
    # can write it (CVE-2023-37378): an elevated uninstall would run theirs.
    $nsisVersion = (& makensis "/VERSION" | Out-String).Trim()
    if ($nsisVersion -notmatch "^v(\d+)\.(\d+)" -or [version]"$($Matches[1]).$($Matches[2])" -lt [version]"3.9") {
        throw "makensis $nsisVersion is too old: NSIS 3.09 or newer is needed"
    }

    $fileList = Join-Path (Resolve-Path $BuildDir) "release-files.nsh"
    Invoke-Checked cmake @("-DRELEASE_DIR=$(Resolve-Path $OutDir)", "-DOUT=$fileList", "-P",
        "packaging\windows\release-files.cmake")

    $cmakeLists = Get-Content "CMakeLists.txt" -Raw
    if ($cmakeLists -notmatch "project\(Quellarion VERSION ([0-9.]+)") { throw "no project version in CMakeLists.txt" }
    $version = "$($Matches[1]).$BuildNumber"
    $outFile = Join-Path (Resolve-Path $BuildDir) "quellarion-$version-setup.exe"
    Invoke-Checked makensis @("-WX", "-DRELEASE_DIR=$(Resolve-Path $OutDir)", "-DFILE_LIST=$fileList",
        "-DREDIST_DIR=$(Resolve-Path $redistDir)", "-DPRODUCT_VERSION=$version", "-DOUTFILE=$outFile",
        "-DSIGN_COMMAND=$SignCommand", "packaging\windows\installer.nsi")
    Write-Host "Installer: $outFile"
}
Write-Host "Release folder: $(Resolve-Path $OutDir)"
