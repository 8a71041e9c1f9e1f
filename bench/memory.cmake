# Resident memory of the program next to a bare Qt Widgets program.
jx_bench(bench_memory SOURCES ${CMAKE_SOURCE_DIR}/bench/memory.cpp DEPS Qt6::Core)
if(TARGET bench_memory)
  add_executable(bare_qt_widgets ${CMAKE_SOURCE_DIR}/bench/bare_widgets.cpp)
  target_link_libraries(bare_qt_widgets PRIVATE Qt6::Widgets)
  target_include_directories(bench_memory PRIVATE ${CMAKE_SOURCE_DIR})
  add_dependencies(bench_memory JX6105a bare_qt_widgets)
endif()
# The program's code lies in the order of app/JX6105a.text-order (written by
# scripts/text-order from traced runs of this benchmark): the test fails when
# too many of the list's functions are no longer in the program it is linked into.
if(TARGET JX6105a AND JX_HAVE_TEXT_ORDER_SCRIPT AND NOT JX_TEXT_ORDER_SCRIPT)
  find_program(JX_PYTHON3 python3)
  if(JX_PYTHON3)
    add_test(NAME text_order_list COMMAND ${JX_PYTHON3} ${CMAKE_SOURCE_DIR}/scripts/text-order --check $<TARGET_FILE:JX6105a>)
  endif()
endif()
