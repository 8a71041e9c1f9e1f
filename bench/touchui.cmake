# Touch controls: appending rows to a filtered 30-column string grid.
jx_bench(bench_touchui_grid SOURCES ${CMAKE_SOURCE_DIR}/bench/touchui_grid.cpp DEPS jx_touchui)
