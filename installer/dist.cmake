# Makes the release files from the built program (run by the dist target):
#   Quorvane-<VERSION>-x64.zip        Quorvane.exe, LICENSE, THIRD-PARTY-NOTICES.txt,
#                                     README.txt, CHANGELOG.md, COMMIT.txt (the commit built)
#   Quorvane-<VERSION>-x64-setup.exe  the NSIS installer of the program
#   SHA256SUMS                        both, as sha256sum -c reads them
#   Tarnbrook.Quorvane*.yaml          the winget manifest (version, installer, locale)
#   quorvane.json                     the Scoop manifest
# Inputs (-D): VERSION EXE MAP STRIP MAKENSIS PYTHON SOURCE_DIR STAGE_DIR DIST_DIR.
#
# The same sources give the same bytes: every time stored is
# SOURCE_DATE_EPOCH (installer/release_facts.cmake works it out),
# every mode stored is fixed, and the zip is written in a fixed order.
# With QV_SIGN_PKCS12 in the environment the exe, the uninstaller and the
# installer are signed (installer/sign.sh); a failed signature fails the
# build and leaves no release file behind.

foreach(var VERSION EXE MAP SOURCE_DIR STAGE_DIR DIST_DIR PYTHON)
  if(NOT ${var})
    message(FATAL_ERROR "dist.cmake: ${var} is not set")
  endif()
endforeach()
if(NOT MAKENSIS)
  message(FATAL_ERROR "makensis not found: install nsis (Debian) or put makensis on PATH")
endif()

set(base Quorvane-${VERSION}-x64)
set(outputs ${base}.zip ${base}-setup.exe SHA256SUMS
  Tarnbrook.Quorvane.yaml Tarnbrook.Quorvane.installer.yaml Tarnbrook.Quorvane.locale.en-US.yaml
  quorvane.json)

# What a failed step leaves is no release: every output goes with it.
macro(dist_fail why)
  foreach(f ${outputs})
    file(REMOVE ${DIST_DIR}/${f})
  endforeach()
  message(FATAL_ERROR "${why}")
endmacro()
macro(dist_run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    dist_fail("${what} failed")
  endif()
endmacro()

include(${SOURCE_DIR}/installer/release_facts.cmake)
set(epoch ${QV_EPOCH})

file(REMOVE_RECURSE ${STAGE_DIR})
file(MAKE_DIRECTORY ${STAGE_DIR} ${DIST_DIR})
file(GLOB old ${DIST_DIR}/Quorvane-*-x64.zip ${DIST_DIR}/Quorvane-*-x64-setup.exe)
foreach(f ${outputs})
  list(APPEND old ${DIST_DIR}/${f})
endforeach()
file(REMOVE ${old})

set(sign_env TZ=UTC SOURCE_DATE_EPOCH=${epoch})
set(sign "")
if(NOT "$ENV{QV_SIGN_PKCS12}" STREQUAL "")
  set(sign ${SOURCE_DIR}/installer/sign.sh)
endif()

# Whatever symbols or debug sections the build configuration kept, users
# get none of them.
configure_file(${EXE} ${STAGE_DIR}/Quorvane.exe COPYONLY)
if(STRIP)
  dist_run("stripping Quorvane.exe" ${STRIP} --strip-all ${STAGE_DIR}/Quorvane.exe)
endif()
if(sign)
  dist_run("signing Quorvane.exe" ${CMAKE_COMMAND} -E env ${sign_env} bash ${sign} ${STAGE_DIR}/Quorvane.exe)
endif()

dist_run("THIRD-PARTY-NOTICES.txt" ${PYTHON} ${SOURCE_DIR}/installer/notices.py ${MAP}
  ${STAGE_DIR}/THIRD-PARTY-NOTICES.txt)

# Text files with Windows line ends, so that any editor there shows them.
foreach(pair "LICENSE;LICENSE" "CHANGELOG.md;CHANGELOG.md" "docs/README.txt;README.txt")
  list(GET pair 0 from)
  list(GET pair 1 to)
  file(READ ${SOURCE_DIR}/${from} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${STAGE_DIR}/${to} "${text}")
endforeach()

# Which sources these are: the rebuild recipe (docs/releases.md, "Rebuild
# it") checks out the commit on the first line, taking off the line end.
if(QV_COMMIT STREQUAL "")
  set(text "unknown\nQuorvane ${VERSION} was not built from a git checkout: its commit is not known.\n")
else()
  set(text "${QV_COMMIT}\n")
  if(QV_DIRTY)
    string(APPEND text "with changes not committed: these files cannot be built again from that commit alone.\n")
  endif()
  string(APPEND text "Quorvane ${VERSION} was built from this commit of https://github.com/Tarnbrook/Quorvane.\n"
    "To build it again and compare, see \"Rebuild it\" in docs/releases.md there.\n")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${STAGE_DIR}/COMMIT.txt "${text}")

# Also fixes the staged files' times and modes, which makensis stores.
set(files Quorvane.exe LICENSE THIRD-PARTY-NOTICES.txt README.txt CHANGELOG.md COMMIT.txt)
dist_run("making ${base}.zip" ${PYTHON} ${SOURCE_DIR}/installer/pack.py ${epoch} ${STAGE_DIR}
  ${DIST_DIR}/${base}.zip ${files})

set(nsis_sign "")
if(sign)
  set(nsis_sign -DQV_SIGN=${sign})
endif()
dist_run("makensis" ${CMAKE_COMMAND} -E env ${sign_env}
  ${MAKENSIS} -V2 -NOCD
    -DQV_VERSION=${VERSION}
    -DQV_STAGE=${STAGE_DIR}
    -DQV_ICON=${SOURCE_DIR}/res/Quorvane.ico
    -DQV_OUTFILE=${DIST_DIR}/${base}-setup.exe
    ${nsis_sign}
    ${SOURCE_DIR}/installer/Quorvane.nsi)

set(sums "")
foreach(f ${base}.zip ${base}-setup.exe)
  file(SHA256 ${DIST_DIR}/${f} hash)
  string(APPEND sums "${hash}  ${f}\n")
endforeach()
file(WRITE ${DIST_DIR}/SHA256SUMS "${sums}")

dist_run("the manifests" ${PYTHON} ${SOURCE_DIR}/installer/manifests.py ${DIST_DIR} ${VERSION} ${epoch})
