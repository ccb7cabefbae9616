# Native build of the portable logic: receivables, ui, the simulator's host model.
find_package(GTest REQUIRED)

set(SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
file(GLOB PORTABLE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/receivables/*.cpp ${CMAKE_SOURCE_DIR}/ui/*.cpp
  ${CMAKE_SOURCE_DIR}/sim/core/*.cpp ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)

# portable_library(NAME [EXCLUDE_FROM_ALL] FLAGS...)
function(portable_library name)
  set(exclude)
  if(ARGV1 STREQUAL "EXCLUDE_FROM_ALL")
    set(exclude EXCLUDE_FROM_ALL)
    list(REMOVE_AT ARGN 0)
  endif()
  add_library(${name} STATIC ${exclude} ${PORTABLE_SOURCES})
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

# One sanitized flavour of the library for the unit tests, the exhaustive
# check and the fuzz targets: with clang it also carries libFuzzer's coverage
# (fuzzer-no-link), which the sanitizers' runtime answers with no-ops in the
# programs that are not fuzzers. The library is compiled once, not twice.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  list(APPEND SANITIZE -fsanitize=fuzzer-no-link)
endif()
portable_library(portableSanitized ${SANITIZE})
# Optimised without the sanitizers, for what measures or searches far (the
# benchmark, scripts/exhaustive, scripts/mutants): built only when one of
# those asks for it, never by ./test.
portable_library(portablePlain EXCLUDE_FROM_ALL -O2)

file(GLOB UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
if(UNIT_TESTS)
  # The simulator's option parser and its table, and the service tables' check, are portable.
  list(APPEND UNIT_TESTS ${CMAKE_SOURCE_DIR}/sim/win32/host/options.cpp
    ${CMAKE_SOURCE_DIR}/sim/win32/host/optionTable.cpp ${CMAKE_SOURCE_DIR}/sim/win32/host/serviceDef.cpp)
  add_executable(unitTests ${UNIT_TESTS})
  target_link_libraries(unitTests PRIVATE portableSanitized GTest::gtest GTest::gtest_main)
  # GoogleTest's headers are compiled twice, not once per test file: the test
  # files are compiled in two unity batches, one per core (measured against a
  # precompiled header: 48 s against 74 s of processor time), however many
  # files there are.
  # (The library's quicksort, which every program compiles, on its own.)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/runtime/qsort.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  list(LENGTH UNIT_TESTS unitTestFiles)
  math(EXPR unitBatch "(${unitTestFiles} + 1) / 2")
  set_target_properties(unitTests PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${unitBatch})
  # One ctest test per test case: a hang names its case. Every case takes
  # well under 5 s here with the sanitizers; ./test gives each the limit that
  # follows the machine's measured pace (tests/pace.py: ctest --timeout).
  include(GoogleTest)
  gtest_discover_tests(unitTests DISCOVERY_TIMEOUT 60)

  # The unit tests optimised and without the sanitizers, for scripts/mutants:
  # one mutant is rebuilt and judged in seconds. Built only when asked for.
  add_executable(unitTestsPlain EXCLUDE_FROM_ALL ${UNIT_TESTS})
  target_link_libraries(unitTestsPlain PRIVATE portablePlain GTest::gtest GTest::gtest_main)
  set_target_properties(unitTestsPlain PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${unitBatch})
endif()

include(${CMAKE_SOURCE_DIR}/fuzz/fuzz.cmake OPTIONAL)
include(${CMAKE_SOURCE_DIR}/bench/bench.cmake OPTIONAL)
include(${CMAKE_SOURCE_DIR}/tests/exhaustive/exhaustive.cmake)
