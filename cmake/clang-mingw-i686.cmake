# The second compiler: clang (Debian 12's clang 14) targeting
# i686-w64-mingw32, with the mingw-w64 headers and libraries, GCC's
# libstdc++ and libgcc, and the GNU linker: the same programs as the cross
# tree (cmake/mingw-i686.cmake), built into build/clang by
# `scripts/build.sh clang` for CI (.ci/run), so that a difference between the
# compilers fails a test. The traps, each of which builds without complaint:
#
# - crtbegin.o: without -B to GCC's library folder, clang links the sysroot's
#   crtbegin.o (mingw-w64's empty one), which registers no unwind tables:
#   no C++ exception is ever caught in the simulator (it ends with status 3
#   and no message), while the Win32 tests and the rows stay green. Only the
#   end-to-end tests that throw through a refusal show it.
# - Include folders: clang does not find libstdc++'s headers in Debian's
#   "12-win32" GCC folder, nor libgcc and libstdc++ to link: both are named
#   here, from what the mingw-w64 GCC itself says.
# - llvm-windres writes resources for its own default target (x86-64)
#   unless given --target.
# - A GCC-only flag is an error under -Werror (clang warns of an unknown
#   optimisation flag): such flags are given only when the compiler is GCC
#   (cmake/cross.cmake).
# - lld, not used: it puts the import address table in read-only .rdata
#   (the plug-in makes its import cells writable around its own writes, so
#   that would load now) and writes 30,001 export entries for the lone
#   ordinal 30001 (cmake/cross.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake)
set(KORV_CLANG_TARGET i686-w64-mingw32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_ASM_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET ${KORV_CLANG_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${KORV_CLANG_TARGET})
set(CMAKE_ASM_COMPILER_TARGET ${KORV_CLANG_TARGET})
set(CMAKE_RC_COMPILER llvm-windres-14)
set(CMAKE_RC_FLAGS_INIT "--target=pe-i386")

# GCC's own folder (libgcc.a, crtbegin.o, libstdc++.a and its headers).
execute_process(COMMAND i686-w64-mingw32-g++ -print-libgcc-file-name
  OUTPUT_VARIABLE KORV_LIBGCC OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE found)
if(NOT found EQUAL 0 OR NOT EXISTS "${KORV_LIBGCC}")
  message(FATAL_ERROR "clang build: i686-w64-mingw32-g++ does not name its libgcc.a (scripts/setup.sh installs it)")
endif()
get_filename_component(KORV_GCC_DIR ${KORV_LIBGCC} DIRECTORY)
set(KORV_GCC_CXX_INCLUDE ${KORV_GCC_DIR}/include/c++)
# (CMake reads this file more than once: the flags are set, not appended.)
set(CMAKE_CXX_FLAGS_INIT "-isystem ${KORV_GCC_CXX_INCLUDE} -isystem ${KORV_GCC_CXX_INCLUDE}/${KORV_CLANG_TARGET} -isystem ${KORV_GCC_CXX_INCLUDE}/backward")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-B${KORV_GCC_DIR} -L${KORV_GCC_DIR} -fuse-ld=bfd")
endforeach()
