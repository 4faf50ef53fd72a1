' Start at log-on: Windows does not start a program that asks for
' administrator rights from the Run key, so the key runs this script, which
' starts Quellarion from its own folder with one consent prompt and no
' arguments.
Option Explicit
Dim files, folder
Set files = CreateObject("Scripting.FileSystemObject")
folder = files.GetParentFolderName(WScript.ScriptFullName)
CreateObject("Shell.Application").ShellExecute files.BuildPath(folder, "quellarion.exe"), "", folder, "runas", 1
