# The exhaustive comparison of the computation with the literal settlement
# on every small ledger: with the sanitizers for ctest's small bound, and
# optimised without them for scripts/exhaustive's larger ones (which builds it).
add_executable(exhaustive ${CMAKE_SOURCE_DIR}/tests/exhaustive/exhaustive.cpp)
target_link_libraries(exhaustive PRIVATE portableSanitized)
# About 9 s here; its limit is ./test's for every native test (ctest --timeout).
add_test(NAME exhaustive.small COMMAND exhaustive --size 3)

add_executable(exhaustiveFast EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tests/exhaustive/exhaustive.cpp)
target_link_libraries(exhaustiveFast PRIVATE portablePlain)
