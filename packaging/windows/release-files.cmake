# Writes the installer's file lists for a release folder: the macro
# QRION_INSTALL_FILES puts every file of the folder into $INSTDIR, keeping
# its subfolder, and QRION_UNINSTALL_FILES removes exactly those files and
# then each of their folders, deepest first, only if it is empty.
#
#   cmake -DRELEASE_DIR=<release folder> -DOUT=<release-files.nsh> -P release-files.cmake
#
# The File commands name the files through the installer's own RELEASE_DIR.
if(NOT RELEASE_DIR OR NOT OUT)
  message(FATAL_ERROR "usage: cmake -DRELEASE_DIR=DIR -DOUT=FILE -P release-files.cmake")
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${RELEASE_DIR}" "${RELEASE_DIR}/*")
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "${RELEASE_DIR} holds no files")
endif()

set(release_dir [=[${RELEASE_DIR}]=])
set(install "; Written by release-files.cmake for one release folder.\n!macro QRION_INSTALL_FILES\n")
set(uninstall "!macro QRION_UNINSTALL_FILES\n")
set(folders "")
set(current "-")
foreach(file IN LISTS files)
  string(REPLACE "$" "$$" escaped "${file}")
  string(REPLACE "/" "\\" windows "${escaped}")
  get_filename_component(folder "${escaped}" DIRECTORY)
  if(NOT folder STREQUAL current)
    string(REPLACE "/" "\\" windows_folder "${folder}")
    if(folder STREQUAL "")
      string(APPEND install "  SetOutPath \"$INSTDIR\"\n")
    else()
      string(APPEND install "  SetOutPath \"$INSTDIR\\${windows_folder}\"\n")
    endif()
    set(current "${folder}")
  endif()
  string(APPEND install "  File \"${release_dir}\\${windows}\"\n")
  string(APPEND uninstall "  Delete \"$INSTDIR\\${windows}\"\n")
  # Every folder on the way down, so each can go once it is empty.
  while(NOT folder STREQUAL "")
    list(APPEND folders "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES folders)
# In reverse order a folder comes before the folder that holds it.
list(SORT folders)
list(REVERSE folders)
foreach(folder IN LISTS folders)
  string(REPLACE "/" "\\" windows_folder "${folder}")
  string(APPEND uninstall "  RMDir \"$INSTDIR\\${windows_folder}\"\n")
endforeach()
string(APPEND install "!macroend\n")
string(APPEND uninstall "!macroend\n")
file(WRITE "${OUT}" "${install}${uninstall}")
