jx_bench(bench_fw1394 SOURCES ${CMAKE_SOURCE_DIR}/bench/fw1394_extract.cpp DEPS jx_instrument)
