# The computation in the plug-in's own arithmetic: its code compiled as in the
# DLL (x87, no SSE) and checked under every x87 word a host may leave against
# the literal oracle, which computes exact doubles (SSE), with the simulated
# host (SSE too) behind the plug-in's host calls. Run under Wine by ctest.
file(GLOB X87_PRODUCT_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/receivables/*.cpp ${CMAKE_SOURCE_DIR}/ui/*.cpp)
list(APPEND X87_PRODUCT_SOURCES ${CMAKE_SOURCE_DIR}/runtime/qsort.cpp ${CMAKE_SOURCE_DIR}/frame/hostCalls.S
  ${CMAKE_SOURCE_DIR}/frame/processorState.cpp)
file(GLOB X87_HOST_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/sim/core/*.cpp ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)

add_library(x87Product STATIC ${X87_PRODUCT_SOURCES})
target_include_directories(x87Product PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(x87Product PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${PLUGIN_CXX_FLAGS}>)

add_executable(x87Test ${CMAKE_SOURCE_DIR}/tests/x87/x87Test.cpp ${X87_HOST_SOURCES})
target_include_directories(x87Test PRIVATE ${CMAKE_SOURCE_DIR})
# The host and the oracle in exact doubles, whatever the x87 word; the host's
# side defines the services under the names the host calls reach.
target_compile_options(x87Test PRIVATE -O2 -Wall -Wextra -msse2 -mfpmath=sse -DKORV_HOST_SIDE)
target_link_options(x87Test PRIVATE -static -static-libgcc -static-libstdc++)
target_link_libraries(x87Test PRIVATE x87Product)
# One ctest entry per host word, so that the six run side by side rather than
# one program being the Win32 tests' tail; the words are read from the
# program's own table. All six together are about 17 s of processor time
# natively, some 40 Wine starts of work: one word some 7.
file(READ ${CMAKE_SOURCE_DIR}/tests/x87/x87Test.cpp X87_TEST_SOURCE)
string(REGEX MATCH "hostWords\\[\\] = {([^}]*)}" X87_WORDS_FOUND "${X87_TEST_SOURCE}")
string(REGEX MATCHALL "0x[0-9A-Fa-f]+" X87_WORDS "${CMAKE_MATCH_1}")
list(LENGTH X87_WORDS X87_WORD_COUNT)
if(X87_WORD_COUNT LESS 2)
  message(FATAL_ERROR "tests/x87/x87Test.cpp: no table hostWords[] = {0x..., ...} found")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/x87/x87Test.cpp)
foreach(word ${X87_WORDS})
  add_test(NAME wine.x87Test.${word}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/pace.py run 10 wine.x87Test.${word} --
            ${CMAKE_SOURCE_DIR}/scripts/wine-run $<TARGET_FILE:x87Test> --word ${word}
    WORKING_DIRECTORY ${OUT})
  # The longest of the Win32 tests: ctest starts them first.
  set_tests_properties(wine.x87Test.${word} PROPERTIES COST 10)
endforeach()

# Plug-ins that break the host's x87 state, for the simulator's checks: one
# gives it back changed, one calls a service under its own word, one faults
# under its own word.
add_library(stateBreaker SHARED ${CMAKE_SOURCE_DIR}/tests/x87/stateBreaker.cpp
  ${CMAKE_SOURCE_DIR}/tests/x87/stateBreaker.def)
set_target_properties(stateBreaker PROPERTIES PREFIX "")
target_link_options(stateBreaker PRIVATE -static-libgcc)
add_library(serviceWordBreaker SHARED ${CMAKE_SOURCE_DIR}/tests/x87/stateBreaker.cpp
  ${CMAKE_SOURCE_DIR}/tests/x87/serviceWordBreaker.def)
target_compile_definitions(serviceWordBreaker PRIVATE BREAK_IN_SERVICE)
set_target_properties(serviceWordBreaker PROPERTIES PREFIX "")
target_link_options(serviceWordBreaker PRIVATE -static-libgcc)
add_library(faultBreaker SHARED ${CMAKE_SOURCE_DIR}/tests/x87/stateBreaker.cpp
  ${CMAKE_SOURCE_DIR}/tests/x87/faultBreaker.def)
target_compile_definitions(faultBreaker PRIVATE BREAK_BY_FAULT)
set_target_properties(faultBreaker PROPERTIES PREFIX "")
target_link_options(faultBreaker PRIVATE -static-libgcc)

# Every way out of an entry (a return, a fault in plug-in code, a fault in
# host code, host code leaving without the system's unwind) under five words.
add_executable(unwindTest ${CMAKE_SOURCE_DIR}/tests/x87/unwindTest.cpp ${X87_HOST_SOURCES})
target_include_directories(unwindTest PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(unwindTest PRIVATE -O2 -Wall -Wextra -msse2 -mfpmath=sse -DKORV_HOST_SIDE)
target_link_options(unwindTest PRIVATE -static -static-libgcc -static-libstdc++)
target_link_libraries(unwindTest PRIVATE x87Product faultGuard)
add_test(NAME wine.unwindTest
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/pace.py run 4 wine.unwindTest --
          ${CMAKE_SOURCE_DIR}/scripts/wine-run $<TARGET_FILE:unwindTest>
  WORKING_DIRECTORY ${OUT})

# The x87 switch's share of the computation (bench/switchBench.cpp): no test,
# it prints figures; run it with scripts/wine-run.
add_executable(switchBench ${CMAKE_SOURCE_DIR}/bench/switchBench.cpp ${X87_HOST_SOURCES})
target_include_directories(switchBench PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(switchBench PRIVATE -O2 -Wall -Wextra -msse2 -mfpmath=sse -DKORV_HOST_SIDE)
target_link_options(switchBench PRIVATE -static -static-libgcc -static-libstdc++)
target_link_libraries(switchBench PRIVATE x87Product)
