# jx_library(<name> DIR <folder> [CHARTS <base names...>] [DEPS <targets...>])
# One static library per folder; every .cpp/.h directly in the folder belongs to it.
# Headers are included from the project root: #include "platform/IniFile.h";
# a library includes only its own folder and those of the libraries in its
# DEPS (cmake/IncludeCheck.cmake).
# CHARTS: the files (base names: FChart for FChart.cpp and FChart.h) that draw
# with Qt Charts. They make a library of their own, <name>_charts, which the
# folder's library links (and which links it back), so that every test and
# tool links them as before; the program loads them from its chart module
# when the first chart is made (app/CMakeLists.txt).
function(jx_library name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS;CHARTS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${ARG_DIR}/*.cpp ${CMAKE_SOURCE_DIR}/${ARG_DIR}/*.h
       ${CMAKE_SOURCE_DIR}/${ARG_DIR}/*.qrc)
  # What the include check needs: the folder, the declared libraries, the files.
  set_property(GLOBAL APPEND PROPERTY JX_LIBRARIES ${name})
  set_property(GLOBAL PROPERTY JX_LIB_DIR_${name} ${ARG_DIR})
  set_property(GLOBAL PROPERTY JX_LIB_DEPS_${name} ${ARG_DEPS})
  set(_checked ${_src})
  list(FILTER _checked EXCLUDE REGEX "\\.qrc$")
  set_property(GLOBAL PROPERTY JX_LIB_FILES_${name} ${_checked})
  if(NOT _src)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  list(FILTER _src EXCLUDE REGEX ".*_main\\.cpp$")
  set(_charts "")
  foreach(_c IN LISTS ARG_CHARTS)
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${ARG_DIR}/${_c}.cpp)
      message(FATAL_ERROR "jx_library(${name}): CHARTS names ${_c}, and there is no ${ARG_DIR}/${_c}.cpp")
    endif()
    foreach(_ext cpp h)
      set(_f ${CMAKE_SOURCE_DIR}/${ARG_DIR}/${_c}.${_ext})
      if(EXISTS ${_f})
        list(APPEND _charts ${_f})
        list(REMOVE_ITEM _src ${_f})
      endif()
    endforeach()
  endforeach()
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(_charts)
    # Each calls the other: static libraries may, and the link repeats them.
    add_library(${name}_charts STATIC ${_charts})
    target_link_libraries(${name}_charts PUBLIC ${name} ${ARG_DEPS})
    target_link_libraries(${name} PUBLIC ${name}_charts)
    set_property(GLOBAL APPEND PROPERTY JX_CHART_LIBRARIES ${name}_charts)
  endif()
endfunction()

# jx_test_compile_options(<target>): the tests' own files are compiled at -O1
# with line tables in ordinary builds, as the sanitizer builds compile
# everything: a failure's stack keeps its files and lines, and a test file
# compiles in about two thirds of the time -O2 with full debug data takes. The
# libraries under test keep their own level.
function(jx_test_compile_options target)
  if(NOT JX_SANITIZE AND NOT JX_FUZZ)
    target_compile_options(${target} PRIVATE "$<$<CONFIG:Release,RelWithDebInfo>:-O1;-g1>")
  endif()
endfunction()

# jx_test(<name> DIR <tests folder> [CORE] [SOURCES <files...>] [DEPS <targets...>])
# One GoogleTest executable per folder; each test case is registered with CTest.
# CORE: a headless test (Qt Core only): the test doubles and a main without an
# application object instead of the shared fixtures, so that nothing in it
# links Qt Gui or Widgets. SOURCES: further files compiled into the test
# (relative to the source root).
function(jx_test name)
  cmake_parse_arguments(ARG "CORE" "DIR" "DEPS;SOURCES" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${ARG_DIR}/*.cpp ${CMAKE_SOURCE_DIR}/${ARG_DIR}/*.h)
  # libFuzzer entries (file name with "fuzz") are built apart; only the name counts, not the folder.
  list(FILTER _src EXCLUDE REGEX "/[^/]*fuzz[^/]*\\.cpp$")
  if(NOT _src)
    return()
  endif()
  foreach(_s IN LISTS ARG_SOURCES)
    list(APPEND _src ${CMAKE_SOURCE_DIR}/${_s})
  endforeach()
  if(ARG_CORE)
    add_executable(${name} ${_src} ${CMAKE_SOURCE_DIR}/tests/support/core/CoreTestMain.cpp)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} jx_testdoubles GTest::gtest GTest::gmock)
  else()
    add_executable(${name} ${_src})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} jx_testsupport GTest::gtest GTest::gmock)
  endif()
  target_compile_definitions(${name} PRIVATE JX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  jx_test_compile_options(${name})
  set_property(GLOBAL APPEND PROPERTY JX_TESTS ${name})
  set_property(GLOBAL PROPERTY JX_TEST_CORE_${name} ${ARG_CORE})
  set(_env "QT_QPA_PLATFORM=offscreen;JX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  # Sanitizer builds: every report fails the test; leaks and races inside Qt's
  # own uninstrumented code are suppressed by the lists in tests/support/.
  if(JX_SANITIZE STREQUAL "address")
    list(APPEND _env
         # intercept_tls_get_addr=0: the leak check at exit walked the thread-local
         # blocks of Qt's plugins after they were unloaded and crashed in its own
         # tracer ("Tracer caught signal 11"), failing a passing test at random.
         "ASAN_OPTIONS=detect_stack_use_after_return=1:strict_init_order=1:intercept_tls_get_addr=0"
         "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0"
         "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  elseif(JX_SANITIZE STREQUAL "thread")
    list(APPEND _env
         "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/tsan.supp:ignore_noninstrumented_modules=1:die_after_fork=0:second_deadlock_stack=1")
  endif()
  # The discovered tests get their environment from a file included after the
  # discovery: gtest_discover_tests flattens a list-valued PROPERTIES entry, so
  # every entry after the first would become a property name of its own.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${name}_TESTS
    PROPERTIES TIMEOUT 300)
  set(_envfile "${CMAKE_CURRENT_BINARY_DIR}/${name}_env.cmake")
  # Under the thread checker the supervision test keeps the unit's stream and the
  # program's capture running in real time for minutes: it gets processors of its
  # own, so that tests beside it do not starve the capture.
  set(_heavy "")
  if(JX_SANITIZE STREQUAL "thread")
    set(_heavy "  if(_t MATCHES [==[(^|/)Supervision[A-Za-z]*NetNsTest[.]]==])\n"
               "    set_tests_properties(\"\${_t}\" PROPERTIES PROCESSORS 4 TIMEOUT 900)\n"
               "  endif()\n")
  endif()
  # The long tests first: ctest starts tests in the order of their cost, which
  # a clean build folder has not measured yet, so the measured seconds of the
  # long ones come with the sources (tests/support/test-costs.txt, written by
  # scripts/test-costs). Started last, they kept the run going long after the
  # short ones were done. A parameterised test's cost is that of its name
  # without the parameter's printout.
  set(_costs "${CMAKE_SOURCE_DIR}/tests/support/test-costs.txt")
  file(WRITE "${_envfile}"
       "file(STRINGS [==[${_costs}]==] _jx_costs REGEX [==[^[^#].* [0-9.]+$]==])\n"
       "foreach(_c IN LISTS _jx_costs)\n"
       "  string(REGEX MATCH [==[^(.*) ([0-9.]+)$]==] _m \"\${_c}\")\n"
       "  set(\"_jx_cost_\${CMAKE_MATCH_1}\" \"\${CMAKE_MATCH_2}\")\n"
       "endforeach()\n"
       "foreach(_t IN LISTS ${name}_TESTS)\n"
       "  set_tests_properties(\"\${_t}\" PROPERTIES ENVIRONMENT [==[${_env}]==])\n"
       "  string(REGEX REPLACE [==[  # GetParam\\(\\) = .*$]==] \"\" _k \"\${_t}\")\n"
       "  if(DEFINED \"_jx_cost_\${_k}\")\n"
       "    set_tests_properties(\"\${_t}\" PROPERTIES COST \"\${_jx_cost_\${_k}}\")\n"
       "  endif()\n"
       ${_heavy}
       "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_envfile}")
endfunction()

# jx_bench(<name> SOURCES <files...> [DEPS <targets...>])
function(jx_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT TARGET benchmark::benchmark)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  set_property(GLOBAL APPEND PROPERTY JX_BENCHES ${name})
endfunction()
