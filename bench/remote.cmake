jx_bench(bench_remote SOURCES ${CMAKE_SOURCE_DIR}/bench/remote_parser.cpp DEPS jx_remote)
jx_bench(bench_remote_soak SOURCES ${CMAKE_SOURCE_DIR}/bench/remote_soak.cpp DEPS jx_remote)
