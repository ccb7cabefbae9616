# The fuzz targets, linked against the sanitized library (which carries
# libFuzzer's coverage). Need clang's libFuzzer. fuzz/run.sh runs one for as
# long as asked; ctest runs a short bounded round of each (label fuzz).
#
# receivablesFuzz: random host records through the whole computation, under
# AddressSanitizer and UndefinedBehaviorSanitizer, checked against the literal
# oracle.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(receivablesFuzz ${CMAKE_SOURCE_DIR}/fuzz/receivablesFuzz.cpp)
  target_link_libraries(receivablesFuzz PRIVATE portableSanitized)
  target_compile_options(receivablesFuzz PRIVATE -fsanitize=fuzzer)
  target_link_options(receivablesFuzz PRIVATE -fsanitize=fuzzer)
  add_test(NAME fuzz.short COMMAND receivablesFuzz -runs=20000 -seed=1 -print_final_stats=1)
  # 5 to 30 s here: a hang (a loop in the computation) is named within
  # ./test's limit for native tests (ctest --timeout, from the measured pace).
  set_tests_properties(fuzz.short PROPERTIES LABELS fuzz)
endif()

# ledgerFuzz: random bytes through the simulator's ledger reader, from a seed
# ledger and a dictionary of the format's names.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(ledgerFuzz ${CMAKE_SOURCE_DIR}/fuzz/ledgerFuzz.cpp)
  target_link_libraries(ledgerFuzz PRIVATE portableSanitized)
  target_compile_options(ledgerFuzz PRIVATE -fsanitize=fuzzer)
  target_link_options(ledgerFuzz PRIVATE -fsanitize=fuzzer)
  add_test(NAME fuzz.ledger.short
    COMMAND ledgerFuzz -runs=20000 -seed=1 -print_final_stats=1 -dict=${CMAKE_SOURCE_DIR}/fuzz/ledger.dict
            -seed_inputs=${CMAKE_SOURCE_DIR}/fuzz/ledgerSeed.json)
  set_tests_properties(fuzz.ledger.short PROPERTIES LABELS fuzz)
endif()
