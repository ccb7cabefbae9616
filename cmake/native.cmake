# Native build of the portable logic: receivables, ui, the simulator's host model.
find_package(GTest REQUIRED)

set(SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
file(GLOB PORTABLE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/receivables/*.cpp ${CMAKE_SOURCE_DIR}/ui/*.cpp
  ${CMAKE_SOURCE_DIR}/sim/core/*.cpp ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)

function(portable_library name)
  add_library(${name} STATIC ${PORTABLE_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PUBLIC -Wall -Wextra ${ARGN})
  target_link_options(${name} PUBLIC ${ARGN})
  # The plug-in's own quicksort takes the place of the C library's in every
  # program that uses the library: it is not stable, and the native checks
  # must see the DLL's order of equal keys. Built into each program itself,
  # not the archive: the sanitizers' runtime defines a qsort of its own, and
  # an archive member that defines only what is already defined is never linked.
  target_sources(${name} INTERFACE ${CMAKE_SOURCE_DIR}/runtime/qsort.cpp)
endfunction()

portable_library(portableSanitized ${SANITIZE})
file(GLOB UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
if(UNIT_TESTS)
  # The simulator's option checking is portable; its options are Win32 code.
  list(APPEND UNIT_TESTS ${CMAKE_SOURCE_DIR}/sim/win32/options.cpp)
  add_executable(unitTests ${UNIT_TESTS})
  target_link_libraries(unitTests PRIVATE portableSanitized GTest::gtest GTest::gtest_main)
  # One ctest test per test case, each with a limit: a hang names its case.
  # Every case takes well under 5 s here with the sanitizers.
  include(GoogleTest)
  gtest_discover_tests(unitTests PROPERTIES TIMEOUT 60 DISCOVERY_TIMEOUT 60)
endif()

include(${CMAKE_SOURCE_DIR}/fuzz/fuzz.cmake OPTIONAL)
include(${CMAKE_SOURCE_DIR}/bench/bench.cmake OPTIONAL)
include(${CMAKE_SOURCE_DIR}/tests/exhaustive/exhaustive.cmake)

# The unit tests optimised and without the sanitizers, for scripts/mutants:
# one mutant is rebuilt and judged in seconds. Built only when asked for.
if(UNIT_TESTS)
  if(NOT TARGET portablePlain)
    portable_library(portablePlain -O2)
  endif()
  add_executable(unitTestsPlain EXCLUDE_FROM_ALL ${UNIT_TESTS})
  target_link_libraries(unitTestsPlain PRIVATE portablePlain GTest::gtest GTest::gtest_main)
endif()
