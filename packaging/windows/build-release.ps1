<#
.SYNOPSIS
Builds a Windows release folder of Quellarion and, with -Installer, its
installer. Run on the Windows build machine from any folder.

.DESCRIPTION
1. Configures and builds the sources (Release, Ninja, tests off) against the
   Qt, QCoro, QtKeychain, nlohmann-json and OpenSSL found through
   -PrefixPath.
2. `cmake --install` lays out the executable, components.json and the
   third-party notices.
3. windeployqt adds Qt's runtime: libraries, platform and TLS plugins and the
   QML modules the screens import; the QtKeychain, OpenSSL (libcrypto) and,
   if shared, QCoro libraries are copied from the bin folders of
   -PrefixPath.
4. The core and bridge files named in components.json (xray.exe,
   geoip.dat, geosite.dat, tun2socks.exe, wintun.dll) are copied from
   -ThirdPartyDir, where the build machine keeps the versions listed there.
   Nothing is downloaded.
5. With -Installer, makensis compiles packaging\windows\installer.nsi
   against the folder.

.EXAMPLE
.\packaging\windows\build-release.ps1 -PrefixPath "C:\Qt\6.4.3\msvc2019_64;C:\deps" -ThirdPartyDir C:\release-inputs -Installer
#>
param(
    [Parameter(Mandatory = $true)] [string] $PrefixPath,
    [Parameter(Mandatory = $true)] [string] $ThirdPartyDir,
    [string] $BuildDir = "build\release",
    [string] $OutDir = "build\release-folder",
    [string] $BuildNumber = "1",
    [switch] $Installer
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
    "-DQRION_BUILD_TESTS=OFF", "-DQRION_BUILD_BENCH=OFF")
Invoke-Checked cmake @("--build", $BuildDir, "--target", "quellarion")
if (Test-Path $OutDir) { Remove-Item -Recurse -Force $OutDir }
Invoke-Checked cmake @("--install", $BuildDir, "--prefix", $OutDir)

$windeployqt = Get-Command windeployqt -ErrorAction SilentlyContinue
if (-not $windeployqt) { throw "windeployqt is not on PATH: add the Qt kit's bin folder" }
Invoke-Checked $windeployqt.Source @("--release", "--qmldir", "src\app\qml", "--no-translations",
    "--no-system-d3d-compiler", "--no-opengl-sw", (Join-Path $OutDir "quellarion.exe"))

# Libraries of the other dependencies, which windeployqt does not know:
# QtKeychain and OpenSSL's libcrypto always, QCoro when it was built shared.
$bins = $PrefixPath.Split(";") | ForEach-Object { Join-Path $_ "bin" } | Where-Object { Test-Path $_ }
foreach ($pattern in @("qt6keychain*.dll", "libcrypto-3*.dll", "QCoro6*.dll")) {
    $found = $bins | ForEach-Object { Get-ChildItem -Path $_ -Filter $pattern } | Where-Object { $_.Name -notmatch "d\.dll$" }
    if (-not $found -and $pattern -ne "QCoro6*.dll") { throw "no $pattern in the bin folders of $PrefixPath" }
    $found | ForEach-Object { Copy-Item $_.FullName $OutDir }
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
    $cmakeLists = Get-Content "CMakeLists.txt" -Raw
    if ($cmakeLists -notmatch "project\(Quellarion VERSION ([0-9.]+)") { throw "no project version in CMakeLists.txt" }
    $version = "$($Matches[1]).$BuildNumber"
    $outFile = Join-Path (Resolve-Path $BuildDir) "quellarion-$version-setup.exe"
    Invoke-Checked makensis @("-WX", "-DRELEASE_DIR=$(Resolve-Path $OutDir)", "-DPRODUCT_VERSION=$version",
        "-DOUTFILE=$outFile", "packaging\windows\installer.nsi")
    Write-Host "Installer: $outFile"
}
Write-Host "Release folder: $(Resolve-Path $OutDir)"
