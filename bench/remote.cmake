jx_bench(bench_remote SOURCES ${CMAKE_SOURCE_DIR}/bench/remote_parser.cpp DEPS jx_remote)
jx_bench(bench_remote_soak SOURCES ${CMAKE_SOURCE_DIR}/bench/remote_soak.cpp DEPS jx_remote)
# Both talk to the program as a host does: it is built with them.
foreach(_t bench_remote bench_remote_soak)
  if(TARGET ${_t})
    add_dependencies(${_t} JX6105a)
  endif()
endforeach()
