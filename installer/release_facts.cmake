# What a release says about its sources, worked out here and nowhere else:
#   QV_EPOCH   every time the release stores: SOURCE_DATE_EPOCH from the
#              environment, else the last commit's time, else 1980-01-01
#              (the earliest a zip holds)
#   QV_COMMIT  the commit it is built from ("" outside a git checkout)
#   QV_DIRTY   1 when the work tree has changes not committed (tracked
#              files only: a build folder inside the tree is no change)
# Included by dist.cmake (SOURCE_DIR set). Run as a script,
#   cmake -DSOURCE_DIR=DIR -P release_facts.cmake
# it prints QV_EPOCH, which package.sh exports for the compilers and the
# linker (the PE time stamp); with -DOUT=FILE it writes all three into
# FILE instead, touching it only when they changed, so that the build
# packs the release again after a commit (installer/CMakeLists.txt).

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "release_facts.cmake: SOURCE_DIR is not set")
endif()

set(QV_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(QV_EPOCH STREQUAL "")
  execute_process(COMMAND git -C ${SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE QV_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE qv_rc ERROR_QUIET)
  if(NOT qv_rc EQUAL 0 OR QV_EPOCH STREQUAL "")
    set(QV_EPOCH 315532800)
  endif()
endif()

set(QV_COMMIT "")
set(QV_DIRTY 0)
execute_process(COMMAND git -C ${SOURCE_DIR} rev-parse --verify HEAD
  OUTPUT_VARIABLE qv_head OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE qv_rc ERROR_QUIET)
if(qv_rc EQUAL 0 AND qv_head MATCHES "^[0-9a-f]+$")
  set(QV_COMMIT ${qv_head})
  execute_process(COMMAND git -C ${SOURCE_DIR} status --porcelain --untracked-files=no
    OUTPUT_VARIABLE qv_changes RESULT_VARIABLE qv_rc ERROR_QUIET)
  if(NOT qv_rc EQUAL 0 OR NOT qv_changes STREQUAL "")
    set(QV_DIRTY 1)
  endif()
endif()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(OUT)
    file(WRITE ${OUT}.new "${QV_COMMIT} ${QV_DIRTY} ${QV_EPOCH}\n")
    configure_file(${OUT}.new ${OUT} COPYONLY)
    file(REMOVE ${OUT}.new)
  else()
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${QV_EPOCH}")
  endif()
endif()
