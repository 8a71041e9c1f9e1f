jx_bench(bench_document SOURCES ${CMAKE_SOURCE_DIR}/bench/document_io.cpp DEPS jx_document Qt6::Core)
