# Calibration factor calculation: one datron step over 50 rows, closed form against the walk over the grid.
jx_bench(bench_views_calib SOURCES ${CMAKE_SOURCE_DIR}/bench/views_calib.cpp DEPS jx_instrument)
