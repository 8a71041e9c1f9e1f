# Field trials of the high-voltage supervision against the emulated unit (needs root).
jx_bench(bench_supervision SOURCES ${CMAKE_SOURCE_DIR}/bench/supervision_trials.cpp DEPS jx_testsupport)
