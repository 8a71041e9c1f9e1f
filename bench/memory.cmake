# Resident memory of the program next to a bare Qt Widgets program.
jx_bench(bench_memory SOURCES ${CMAKE_SOURCE_DIR}/bench/memory.cpp DEPS Qt6::Core)
if(TARGET bench_memory)
  add_executable(bare_qt_widgets ${CMAKE_SOURCE_DIR}/bench/bare_widgets.cpp)
  target_link_libraries(bare_qt_widgets PRIVATE Qt6::Widgets)
  target_include_directories(bench_memory PRIVATE ${CMAKE_SOURCE_DIR})
  add_dependencies(bench_memory JX6105a bare_qt_widgets)
endif()
