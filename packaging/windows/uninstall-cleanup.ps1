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

Nothing is read from the environment, and no link is followed: a user
could point one anywhere, or swap a folder for one while it is removed.
Each entry is opened by its handle without following reparse points, its
kind read from that handle, and that same object deleted through it; a
folder stays open, without sharing delete access, while its entries go, so
it cannot be renamed or replaced meanwhile.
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

Add-Type -Namespace Quellarion -Name Tree -MemberDefinition @"
[DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
static extern Microsoft.Win32.SafeHandles.SafeFileHandle CreateFileW(string name, uint access, uint share,
    System.IntPtr security, uint disposition, uint flags, System.IntPtr template);
[DllImport("kernel32.dll", SetLastError = true)]
static extern bool GetFileInformationByHandleEx(Microsoft.Win32.SafeHandles.SafeFileHandle file, int kind,
    out FileAttributeTagInfo info, uint size);
[DllImport("kernel32.dll", SetLastError = true)]
static extern bool SetFileInformationByHandle(Microsoft.Win32.SafeHandles.SafeFileHandle file, int kind,
    ref byte delete, uint size);
[StructLayout(LayoutKind.Sequential)]
struct FileAttributeTagInfo { public uint Attributes; public uint ReparseTag; }

const uint Delete = 0x10000, ListDirectory = 0x1, ReadAttributes = 0x80, Synchronize = 0x100000;
const uint ShareRead = 0x1, ShareWrite = 0x2, OpenExisting = 3;
const uint BackupSemantics = 0x02000000, OpenReparsePoint = 0x00200000;
const uint DirectoryAttribute = 0x10, ReparsePointAttribute = 0x400;
const int AttributeTagInfo = 9, DispositionInfo = 4;

// Deletes the entry at path and, for a real folder, everything in it. The
// entry is opened without following a reparse point and without sharing
// delete access; a link is deleted itself, never what it points to.
public static void Remove(string path) {
    using (var handle = CreateFileW(path, Delete | ListDirectory | ReadAttributes | Synchronize,
                                    ShareRead | ShareWrite, System.IntPtr.Zero, OpenExisting,
                                    BackupSemantics | OpenReparsePoint, System.IntPtr.Zero)) {
        if (handle.IsInvalid) return;
        FileAttributeTagInfo info;
        if (!GetFileInformationByHandleEx(handle, AttributeTagInfo, out info, 8)) return;
        bool folder = (info.Attributes & DirectoryAttribute) != 0;
        bool link = (info.Attributes & ReparsePointAttribute) != 0;
        if (folder && !link) {
            foreach (string child in System.IO.Directory.GetFileSystemEntries(path)) Remove(child);
        }
        byte yes = 1;
        SetFileInformationByHandle(handle, DispositionInfo, ref yes, 1);
    }
}
"@

function Remove-Folder([string] $path) {
    [Quellarion.Tree]::Remove($path)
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
    # QtKeychain names the credential by its key alone. The bare name of
    # earlier versions ("settings-key") stays: the client moves its own key
    # off it, and what is left there may be another program's.
    Add-Type -Namespace Quellarion -Name Credentials -MemberDefinition @"
[DllImport("advapi32.dll", CharSet = CharSet.Unicode)]
public static extern bool CredDeleteW(string target, int type, int flags);
"@
    [Quellarion.Credentials]::CredDeleteW("org.quellarion.desktop/settings-key", 1, 0) | Out-Null
}
