# Live views: one result cycle of the attached views on the simulated block; the result log's Add.
jx_bench(bench_views_live SOURCES ${CMAKE_SOURCE_DIR}/bench/views_live.cpp DEPS jx_app jx_testdoubles)
if(TARGET bench_views_live)
  target_compile_definitions(bench_views_live PRIVATE JX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
# Analysis views: recording with the Analysis page attached, and joining
# the documents of an analysis list.
jx_bench(bench_views_analysis SOURCES ${CMAKE_SOURCE_DIR}/bench/views_analysis.cpp DEPS jx_views)
# Memory held per recorded row with the program's lists attached.
jx_bench(bench_views_record_memory SOURCES ${CMAKE_SOURCE_DIR}/bench/views_record_memory.cpp DEPS jx_views)
