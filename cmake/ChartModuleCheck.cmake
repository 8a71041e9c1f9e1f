# cmake -DPROGRAM=<JX6105a> -P ChartModuleCheck.cmake: fails when the program
# itself needs Qt Charts, which only its chart module may (app/CMakeLists.txt).
find_program(READELF readelf REQUIRED)
execute_process(COMMAND ${READELF} -d ${PROGRAM} OUTPUT_VARIABLE _dyn RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "chart module check: readelf failed on ${PROGRAM}")
endif()
if(_dyn MATCHES "Qt6Charts|Qt6OpenGL")
  string(REGEX MATCHALL "\\[[^]]*Qt6(Charts|OpenGL)[^]]*\\]" _libs "${_dyn}")
  # Not left behind: the next build would take it for done.
  file(REMOVE ${PROGRAM})
  message(FATAL_ERROR "chart module check: ${PROGRAM} needs ${_libs}: a call of the program's own code "
                      "reaches Qt Charts outside the chart libraries (jx_library CHARTS)")
endif()
