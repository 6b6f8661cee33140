# Cross-compiling for 64-bit Windows with Debian's clang and lld, on the
# headers, import libraries and libstdc++ of Debian's mingw-w64 (posix
# thread variant, as with the GCC toolchain file).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET   ${MINGW_PREFIX})
set(CMAKE_CXX_COMPILER_TARGET ${MINGW_PREFIX})
set(CMAKE_RC_COMPILER  ${MINGW_PREFIX}-windres)

# clang does not find the C++ library of the "12-posix" GCC folder by
# itself, so it is named here; -pthread links the threads library that
# its std::mutex needs after the C++ library, where a static link wants it.
file(GLOB qv_gcc_dirs LIST_DIRECTORIES true /usr/lib/gcc/${MINGW_PREFIX}/*-posix)
list(SORT qv_gcc_dirs)
list(POP_BACK qv_gcc_dirs qv_gcc_dir)
if(NOT qv_gcc_dir)
  message(FATAL_ERROR "no /usr/lib/gcc/${MINGW_PREFIX}/*-posix: install mingw-w64")
endif()
set(CMAKE_CXX_FLAGS_INIT "-isystem ${qv_gcc_dir}/include/c++ -isystem ${qv_gcc_dir}/include/c++/${MINGW_PREFIX}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -pthread -L${qv_gcc_dir}")

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
