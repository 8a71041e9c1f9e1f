jx_bench(bench_platform SOURCES ${CMAKE_SOURCE_DIR}/bench/platform_bench.cpp DEPS jx_platform)
