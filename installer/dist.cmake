# Makes the release files from the built program (run by the dist target):
#   Quorvane-<VERSION>-x64.zip        Quorvane.exe, LICENSE, README.txt, CHANGELOG.md
#   Quorvane-<VERSION>-x64-setup.exe  the NSIS installer of the same files
#   SHA256SUMS                        both, as sha256sum -c reads them
# Inputs (-D): VERSION EXE STRIP MAKENSIS SOURCE_DIR STAGE_DIR DIST_DIR.

foreach(var VERSION EXE SOURCE_DIR STAGE_DIR DIST_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "dist.cmake: ${var} is not set")
  endif()
endforeach()
if(NOT MAKENSIS)
  message(FATAL_ERROR "makensis not found: install nsis (Debian) or put makensis on PATH")
endif()

set(base Quorvane-${VERSION}-x64)
file(REMOVE_RECURSE ${STAGE_DIR})
file(MAKE_DIRECTORY ${STAGE_DIR} ${DIST_DIR})
file(GLOB old ${DIST_DIR}/Quorvane-*-x64.zip ${DIST_DIR}/Quorvane-*-x64-setup.exe ${DIST_DIR}/SHA256SUMS)
if(old)
  file(REMOVE ${old})
endif()

# Whatever symbols or debug sections the build configuration kept, users
# get none of them.
configure_file(${EXE} ${STAGE_DIR}/Quorvane.exe COPYONLY)
if(STRIP)
  execute_process(COMMAND ${STRIP} --strip-all ${STAGE_DIR}/Quorvane.exe RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "stripping Quorvane.exe failed")
  endif()
endif()

# Text files with Windows line ends, so that any editor there shows them.
foreach(pair "LICENSE;LICENSE" "CHANGELOG.md;CHANGELOG.md" "docs/README.txt;README.txt")
  list(GET pair 0 from)
  list(GET pair 1 to)
  file(READ ${SOURCE_DIR}/${from} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${STAGE_DIR}/${to} "${text}")
endforeach()

set(files Quorvane.exe LICENSE README.txt CHANGELOG.md)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf ${DIST_DIR}/${base}.zip --format=zip ${files}
  WORKING_DIRECTORY ${STAGE_DIR}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "making ${base}.zip failed")
endif()

execute_process(
  COMMAND ${MAKENSIS} -V2 -NOCD
    -DQV_VERSION=${VERSION}
    -DQV_STAGE=${STAGE_DIR}
    -DQV_ICON=${SOURCE_DIR}/res/Quorvane.ico
    -DQV_OUTFILE=${DIST_DIR}/${base}-setup.exe
    ${SOURCE_DIR}/installer/Quorvane.nsi
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "makensis failed")
endif()

set(sums "")
foreach(f ${base}.zip ${base}-setup.exe)
  file(SHA256 ${DIST_DIR}/${f} hash)
  string(APPEND sums "${hash}  ${f}\n")
endforeach()
file(WRITE ${DIST_DIR}/SHA256SUMS "${sums}")
