# Fails unless every folder compiled into the shipped OpenSSL library
# (OPENSSLDIR, ENGINESDIR, MODULESDIR) lies under the install folder or a
# system folder. OpenSSL reads a configuration file from OPENSSLDIR and
# loads engines and providers from the other two: a build for
# "C:\usr\local\ssl" would let any account that creates that folder load a
# library into the elevated client. Run by build-release.ps1 and by the
# Windows installer check:
#   cmake -DLIBRARY=libcrypto-3-x64.dll -DINSTALL_DIR=DIR -P check-openssl-dirs.cmake
if(NOT LIBRARY OR NOT INSTALL_DIR)
  message(FATAL_ERROR "check-openssl-dirs: LIBRARY and INSTALL_DIR are needed")
endif()
# Folders of Windows itself and Program Files, which only administrators
# may change, and the install folder.
# Compared with forward slashes: a backslash before a list's separator
# would join two entries.
string(REPLACE "\\" "/" install "${INSTALL_DIR}")
set(trusted "C:/Program Files/" "C:/Program Files (x86)/" "C:/Windows/" "${install}/")
file(STRINGS "${LIBRARY}" lines REGEX "^(OPENSSLDIR|ENGINESDIR|MODULESDIR): \"")
foreach(kind OPENSSLDIR ENGINESDIR MODULESDIR)
  set(found "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^${kind}: \"([^\"]*)\"")
      set(found "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(found STREQUAL "")
    message(FATAL_ERROR "check-openssl-dirs: ${LIBRARY} names no ${kind}")
  endif()
  string(REPLACE "\\" "/" folder "${found}/")
  string(TOLOWER "${folder}" folder)
  set(safe FALSE)
  foreach(root IN LISTS trusted)
    string(TOLOWER "${root}" root)
    string(FIND "${folder}" "${root}" at)
    if(at EQUAL 0 AND NOT folder MATCHES "/\\.\\./")
      set(safe TRUE)
    endif()
  endforeach()
  if(NOT safe)
    message(FATAL_ERROR "check-openssl-dirs: ${kind} of ${LIBRARY} is \"${found}\": "
                        "not under ${INSTALL_DIR} or a system folder; build OpenSSL with --openssldir and "
                        "--prefix there")
  endif()
endforeach()
