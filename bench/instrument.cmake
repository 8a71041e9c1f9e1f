jx_bench(bench_instrument SOURCES ${CMAKE_SOURCE_DIR}/bench/instrument_cycle.cpp DEPS jx_instrument jx_testdoubles)
if(TARGET bench_instrument)
  target_compile_definitions(bench_instrument PRIVATE JX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
