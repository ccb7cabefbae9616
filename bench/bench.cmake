# The benchmark: the whole computation against the simulated host, in-process,
# optimised and without sanitizers. `ninja -C build/native receivablesBench`,
# then run build/native/receivablesBench; it prints a table and is no test.
add_executable(receivablesBench EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/receivablesBench.cpp)
target_link_libraries(receivablesBench PRIVATE portablePlain)

# The ledgers of bench/mainJob and the rows the computation lists from them
# (bench/mainJob builds it).
add_executable(mainJobLedger EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/mainJobLedger.cpp)
target_link_libraries(mainJobLedger PRIVATE portablePlain)
