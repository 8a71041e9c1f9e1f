jx_bench(bench_lanunit SOURCES ${CMAKE_SOURCE_DIR}/bench/lanunit_frames.cpp DEPS jx_instrument)
