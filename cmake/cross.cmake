# The plug-in and everything that runs under Wine.
set(GEN ${CMAKE_BINARY_DIR}/generated)
set(OUT ${CMAKE_BINARY_DIR}/bin)
file(MAKE_DIRECTORY ${GEN} ${OUT})
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${OUT})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${OUT})

add_custom_command(
  OUTPUT ${GEN}/serviceTable.S ${GEN}/serviceTable.h
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/binding/genServices.py
          ${CMAKE_SOURCE_DIR}/binding/services.txt ${GEN}/serviceTable.S ${GEN}/serviceTable.h
  DEPENDS ${CMAKE_SOURCE_DIR}/binding/genServices.py ${CMAKE_SOURCE_DIR}/binding/genInput.py ${CMAKE_SOURCE_DIR}/binding/services.txt
  COMMENT "Generating the host service table" VERBATIM)
add_custom_target(serviceTableFiles DEPENDS ${GEN}/serviceTable.S ${GEN}/serviceTable.h)

# Freestanding code: no C runtime DLL, no exceptions, no RTTI.
set(PLUGIN_CXX_FLAGS -O2 -Wall -Wextra -fno-exceptions -fno-rtti -fno-threadsafe-statics
    -fno-asynchronous-unwind-tables -fno-stack-protector -mno-stack-arg-probe)

# The service table and its binder, shared by the plug-in and the binding tests.
add_library(serviceBinding STATIC ${GEN}/serviceTable.S binding/bindStub.S binding/bindService.cpp)
add_dependencies(serviceBinding serviceTableFiles)
target_include_directories(serviceBinding PUBLIC ${CMAKE_SOURCE_DIR} ${GEN})
target_compile_options(serviceBinding PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${PLUGIN_CXX_FLAGS}>)

file(GLOB PLUGIN_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/runtime/*.cpp
  ${CMAKE_SOURCE_DIR}/frame/*.cpp ${CMAKE_SOURCE_DIR}/frame/*.S
  ${CMAKE_SOURCE_DIR}/binding/*.cpp ${CMAKE_SOURCE_DIR}/binding/*.S
  ${CMAKE_SOURCE_DIR}/receivables/*.cpp ${CMAKE_SOURCE_DIR}/ui/*.cpp)
list(REMOVE_ITEM PLUGIN_SOURCES ${CMAKE_SOURCE_DIR}/binding/bindStub.S
  ${CMAKE_SOURCE_DIR}/binding/bindService.cpp)
include(${CMAKE_SOURCE_DIR}/cmake/pluginLink.cmake OPTIONAL)

# The version resource, from the one VERSION file (GNU windres through
# scripts/windres-launch, which hands it paths a shell may read; the clang
# tree's llvm-windres starts its preprocessor without a shell).
if(NOT CMAKE_RC_COMPILER MATCHES "llvm-windres")
  set(CMAKE_RC_COMPILER ${CMAKE_SOURCE_DIR}/scripts/windres-launch)
endif()
enable_language(RC)
file(STRINGS ${CMAKE_SOURCE_DIR}/VERSION KORV_VERSION LIMIT_COUNT 1)
if(NOT KORV_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "VERSION: expected MAJOR.MINOR.PATCH, found '${KORV_VERSION}'")
endif()
string(REPLACE "." "," KORV_VERSION_COMMAS "${KORV_VERSION},0")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/VERSION)
configure_file(${CMAKE_SOURCE_DIR}/frame/version.rc.in ${GEN}/version.rc @ONLY)

add_library(korvandilek SHARED ${PLUGIN_SOURCES} ${GEN}/version.rc
  ${CMAKE_SOURCE_DIR}/frame/korvandilek.def)
set_target_properties(korvandilek PROPERTIES PREFIX "" OUTPUT_NAME korvandilek)
target_include_directories(korvandilek PRIVATE ${CMAKE_SOURCE_DIR} ${GEN})
target_compile_options(korvandilek PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${PLUGIN_CXX_FLAGS}>)
# The checkout's place stays out of the image and its debug information
# (-ffile-prefix-map, for every target: CMakeLists.txt). What ships is never
# compiled through the compiler cache: ccache hands the compiler paths made
# relative to the checkout, which end in the debug information, and the same
# commit must give the same bytes with the cache, without it or on a machine
# that has none.
set_target_properties(korvandilek serviceBinding PROPERTIES C_COMPILER_LAUNCHER "" CXX_COMPILER_LAUNCHER "")
# The runtime's C library, its heap and its start-up: no call of a builtin in
# their place, nor, under GCC, a loop made a call to the function it is in
# (the flag is GCC's own: clang has no such pass, and warns of the flag). The
# one deliberate exception to the build's -Werror: the mingw-w64 headers
# declare these functions imported from the C runtime DLL (dllimport), and
# the plug-in defines them itself (GCC's -Wattributes, clang's
# -Winconsistent-dllimport).
set_source_files_properties(${CMAKE_SOURCE_DIR}/runtime/cLibrary.cpp ${CMAKE_SOURCE_DIR}/runtime/heap.cpp
  ${CMAKE_SOURCE_DIR}/runtime/moduleRoutine.cpp PROPERTIES
  COMPILE_OPTIONS "-ffreestanding;-fno-builtin;$<$<CXX_COMPILER_ID:GNU>:-fno-tree-loop-distribute-patterns;-Wno-attributes>;$<$<CXX_COMPILER_ID:Clang>:-Wno-inconsistent-dllimport>")
# GNU ld, not lld: lld writes 30,001 export entries for a lone ordinal 30001.
target_link_options(korvandilek PRIVATE -nostdlib -nostartfiles -Wl,-e,_libraryEntry@12
  -Wl,--enable-auto-image-base -Wl,--no-insert-timestamp)
target_link_libraries(korvandilek PRIVATE -Wl,--whole-archive serviceBinding -Wl,--no-whole-archive
  ${PLUGIN_EXTRA_LIBS} mingwex gcc kernel32)

# The host's fault handling, shared by the simulator and the Win32 tests.
add_library(faultGuard STATIC sim/win32/host/faultGuard.S sim/win32/host/faultGuard.cpp)
target_include_directories(faultGuard PUBLIC ${CMAKE_SOURCE_DIR})

# The host simulator.
file(GLOB SIM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sim/core/*.cpp
  ${CMAKE_SOURCE_DIR}/sim/win32/*.cpp ${CMAKE_SOURCE_DIR}/sim/win32/*/*.cpp ${CMAKE_SOURCE_DIR}/sim/win32/*/*.S)
list(REMOVE_ITEM SIM_SOURCES ${CMAKE_SOURCE_DIR}/sim/win32/host/faultGuard.S
  ${CMAKE_SOURCE_DIR}/sim/win32/host/faultGuard.cpp)
add_executable(vantreo-sim ${SIM_SOURCES})
# Compiled in four unity batches of about equal work: the host model
# (sim/core, the largest, split at the alphabet's middle), the host core
# (sim/win32/host), and the rest (services, front end, driver). The library
# headers are then compiled four times, not forty-five (a precompiled header
# would cost more than it saves, and hold back every batch until it is made);
# the batches and the plug-in's files share the cores, and an edit of one
# file rebuilds its batch, never the plug-in.
foreach(src ${SIM_SOURCES})
  if(src MATCHES "/sim/core/[a-k][^/]*$")
    set_source_files_properties(${src} PROPERTIES UNITY_GROUP simModelAK)
  elseif(src MATCHES "/sim/core/")
    set_source_files_properties(${src} PROPERTIES UNITY_GROUP simModelLZ)
  elseif(src MATCHES "/sim/win32/host/")
    set_source_files_properties(${src} PROPERTIES UNITY_GROUP simHost)
  else()
    set_source_files_properties(${src} PROPERTIES UNITY_GROUP simRooms)
  endif()
endforeach()
set_target_properties(vantreo-sim PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
target_include_directories(vantreo-sim PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(vantreo-sim PRIVATE faultGuard shell32 version)
target_compile_definitions(vantreo-sim PRIVATE KORV_VERSION="${KORV_VERSION}")
target_compile_options(vantreo-sim PRIVATE -O2 -Wall -Wextra)
target_link_options(vantreo-sim PRIVATE -static -static-libgcc -static-libstdc++)
# The plug-in beside it, built with it: a dependency of the link alone, so
# that the simulator's files compile beside the plug-in's.
set_property(TARGET vantreo-sim APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:korvandilek>)
# Every service table's rows against the thunks (sim/win32/host/serviceWord.h).
add_custom_command(TARGET vantreo-sim POST_BUILD
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/sim/win32/host/checkServiceCount.py
          $<TARGET_FILE:vantreo-sim> ${CMAKE_SOURCE_DIR}/sim/win32/host/serviceWord.h
  VERBATIM)

# What ./run must know of the simulator's options (scripts/runner.py reads
# it): which values name files, which options leave no interactive host. A
# native program writes it from the option table's own column, so that the
# kit's scripts keep no list of options.
find_program(KORV_HOST_CXX NAMES clang++ g++ c++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(KIT_OPTION_OBJECTS)
foreach(src sim/kit/writeKitOptions.cpp sim/win32/host/options.cpp sim/win32/host/optionTable.cpp
    sim/core/dates.cpp sim/core/keys.cpp sim/core/stamp.cpp)
  get_filename_component(name ${src} NAME_WE)
  set(obj ${GEN}/kitOptions/${name}.o)
  # Through the compiler cache, one file at a time: another clone compiles none of them.
  add_custom_command(
    OUTPUT ${obj}
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/ccache-launch ${KORV_HOST_CXX} -std=c++20 -w -I${CMAKE_SOURCE_DIR}
            -MD -MF ${obj}.d -c ${CMAKE_SOURCE_DIR}/${src} -o ${obj}
    DEPENDS ${CMAKE_SOURCE_DIR}/${src}
    DEPFILE ${obj}.d
    COMMENT "Compiling ${src} for the host"
    VERBATIM)
  list(APPEND KIT_OPTION_OBJECTS ${obj})
endforeach()
file(MAKE_DIRECTORY ${GEN}/kitOptions)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/kitOptions.tsv
  COMMAND ${KORV_HOST_CXX} ${KIT_OPTION_OBJECTS} -o ${GEN}/kitOptions/writeKitOptions
  COMMAND ${GEN}/kitOptions/writeKitOptions ${CMAKE_BINARY_DIR}/kitOptions.tsv
  DEPENDS ${KIT_OPTION_OBJECTS}
  COMMENT "Writing the options ./run must know of"
  VERBATIM)
add_custom_target(kitOptions DEPENDS ${CMAKE_BINARY_DIR}/kitOptions.tsv)
add_dependencies(vantreo-sim kitOptions)

# bench/mainJob's measure of ledger reading under Wine, without Wine's start
# (bench/mainJob builds it).
file(GLOB SIM_CORE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sim/core/*.cpp)
add_executable(ledgerReadTime EXCLUDE_FROM_ALL bench/ledgerReadTime.cpp ${SIM_CORE_SOURCES})
target_include_directories(ledgerReadTime PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(ledgerReadTime PRIVATE -O2 -Wall -Wextra)
target_link_options(ledgerReadTime PRIVATE -static -static-libgcc -static-libstdc++)

# Win32 test programs: each tests/wine/*.cpp is a program run under Wine. Their
# normal work in Wine starts, as measured (the rest: 3).
set(WINE_TEST_PACES_bindingTest 2)
set(WINE_TEST_PACES_lifecycleTest 4)
set(WINE_TEST_PACES_osBindingTest 4)
file(GLOB WINE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/wine/*Test.cpp)
foreach(src ${WINE_TESTS})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${GEN})
  target_compile_options(${name} PRIVATE -O2 -Wall -Wextra)
  target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
  target_link_libraries(${name} PRIVATE serviceBinding faultGuard)
  add_dependencies(${name} korvandilek)
  # Limited in proportion to Wine's pace on this machine (tests/pace.py): a
  # hang is named within minutes, under qemu too.
  if(NOT DEFINED WINE_TEST_PACES_${name})
    set(WINE_TEST_PACES_${name} 3)
  endif()
  add_test(NAME wine.${name}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/pace.py run ${WINE_TEST_PACES_${name}}
            wine.${name} -- ${CMAKE_SOURCE_DIR}/scripts/wine-run $<TARGET_FILE:${name}>
    WORKING_DIRECTORY ${OUT})
endforeach()
include(${CMAKE_SOURCE_DIR}/tests/wine/extra.cmake OPTIONAL)
include(${CMAKE_SOURCE_DIR}/tests/x87/x87.cmake)
include(${CMAKE_SOURCE_DIR}/tests/verify/verify.cmake)

# A module-definition (.def) source reaches the linker by its path from the
# build tree: CMake writes such a source's absolute path into the link line
# escaped twice for the shell, which a "$" in the checkout's path does not
# survive (the shell expands what follows it).
function(relative_def_files)
  get_directory_property(targets BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(sources ${target} SOURCES)
    if(NOT sources)
      continue()
    endif()
    set(defs ${sources})
    list(FILTER defs INCLUDE REGEX "\\.def$")
    if(NOT defs)
      continue()
    endif()
    list(FILTER sources EXCLUDE REGEX "\\.def$")
    set_property(TARGET ${target} PROPERTY SOURCES ${sources})
    foreach(def ${defs})
      file(RELATIVE_PATH relative ${CMAKE_BINARY_DIR} ${def})
      target_link_options(${target} PRIVATE ${relative})
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${def})
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER CALL relative_def_files)
