<#
.SYNOPSIS
Run by the uninstaller, elevated, from the install folder, before the
program's files go: removes what the client wrote outside that folder.

.DESCRIPTION
- The start-at-log-on tasks of every user (the scheduler folder
  \Quellarion) and the folder itself.
- For every user profile on the machine: the "Quellarion" Run value of
  earlier versions and the "qrion" link scheme, in the user's hive (loaded
  for the time of the change when the user is not logged on).
- With -RemoveData: every profile's settings and log folder
  (AppData\Roaming\Quellarion) and the settings key stored in this user's
  Credential Manager. Other users' stored keys cannot be reached without
  their log-on; without the settings file they open nothing.

Nothing is read from the environment, and no folder that is a link is
followed: a user could point one anywhere.
#>
param([switch] $RemoveData)
$ErrorActionPreference = "SilentlyContinue"
$reg = Join-Path ([Environment]::SystemDirectory) "reg.exe"

$scheduler = New-Object -ComObject Schedule.Service
$scheduler.Connect()
try {
    $folder = $scheduler.GetFolder("\Quellarion")
    foreach ($task in @($folder.GetTasks(1))) { $folder.DeleteTask($task.Name, 0) }
    $scheduler.GetFolder("\").DeleteFolder("Quellarion", 0)
} catch {}

function Remove-Folder([string] $path) {
    $item = Get-Item -LiteralPath $path -Force
    if (-not $item -or ($item.Attributes -band [IO.FileAttributes]::ReparsePoint)) { return }
    foreach ($child in @(Get-ChildItem -LiteralPath $path -Force)) {
        if ($child.PSIsContainer) { Remove-Folder $child.FullName }
        else { Remove-Item -LiteralPath $child.FullName -Force }
    }
    Remove-Item -LiteralPath $path -Force
}

$profiles = Get-ChildItem "Registry::HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion\ProfileList" |
    Where-Object { $_.PSChildName -like "S-1-5-21-*" }
foreach ($entry in $profiles) {
    $sid = $entry.PSChildName
    $profileDir = $entry.GetValue("ProfileImagePath")
    $hive = "Registry::HKEY_USERS\$sid"
    $loaded = Test-Path $hive
    if (-not $loaded) {
        & $reg load "HKU\QuellarionUninstall" (Join-Path $profileDir "NTUSER.DAT") | Out-Null
        $hive = "Registry::HKEY_USERS\QuellarionUninstall"
    }
    Remove-ItemProperty -Path "$hive\Software\Microsoft\Windows\CurrentVersion\Run" -Name "Quellarion"
    Remove-Item -Path "$hive\Software\Classes\qrion" -Recurse -Force
    if (-not $loaded) {
        [GC]::Collect()
        & $reg unload "HKU\QuellarionUninstall" | Out-Null
    }
    if ($RemoveData -and $profileDir) {
        Remove-Folder (Join-Path $profileDir "AppData\Roaming\Quellarion")
    }
}

if ($RemoveData) {
    # QtKeychain names the credential by its key alone.
    Add-Type -Namespace Quellarion -Name Credentials -MemberDefinition @"
[DllImport("advapi32.dll", CharSet = CharSet.Unicode)]
public static extern bool CredDeleteW(string target, int type, int flags);
"@
    [Quellarion.Credentials]::CredDeleteW("settings-key", 1, 0) | Out-Null
}
