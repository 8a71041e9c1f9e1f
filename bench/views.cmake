# Analysis views: recording with the Analysis page attached, and joining
# the documents of an analysis list.
jx_bench(bench_views_analysis SOURCES ${CMAKE_SOURCE_DIR}/bench/views_analysis.cpp DEPS jx_views)
