# Precompiled headers: the system headers nearly every file of a kind includes
# (the standard library, Qt, GoogleTest) are parsed once per kind of target
# instead of once per file. Reading Qt Widgets' and GoogleTest's headers was
# more than half of a test file's compile time.
#
# Four kinds, each with its own header set: the core libraries (Qt Core only,
# as the core link check requires), the widgets libraries, the widgets tests
# and the headless tests. A small library of each kind compiles its header,
# with the compile options of the kind's targets; they all reuse it.
# -DJX_PCH=OFF compiles every file from its own includes.
option(JX_PCH "Precompile the common system headers" ON)

set(_jx_pch_std
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <functional>
  <map> <memory> <mutex> <string> <thread> <vector>)
set(_jx_pch_core ${_jx_pch_std}
  <QByteArray> <QCoreApplication> <QDir> <QFile> <QFileInfo> <QList> <QObject>
  <QString> <QStringList> <QThread> <QTimer>)
set(_jx_pch_widgets ${_jx_pch_core}
  <QApplication> <QDialog> <QGridLayout> <QHBoxLayout> <QKeyEvent> <QLabel>
  <QLineEdit> <QMouseEvent> <QPainter> <QPointer> <QPushButton> <QVBoxLayout>
  <QWidget>)
set(_jx_pch_test_core ${_jx_pch_core} <gtest/gtest.h>)
set(_jx_pch_test_widgets ${_jx_pch_widgets} <gtest/gtest.h> <QTest>)

# _jx_pch_group(<kind> <links> <targets...>): a small library of its own
# compiles the kind's headers, linking only what every target of the kind
# links, and the targets reuse them. GCC takes a precompiled header only where
# every macro it was compiled with is defined the same way (a target may define
# more), so the header's compile carries the least set: Qt's QT_<MODULE>_LIB of
# the modules the kind has in common. Its options (the optimisation level, for
# one) are those of the kind's first target: the targets of a kind share them.
function(_jx_pch_group kind links)
  set(_host jx_pch_${kind})
  set(_stub ${CMAKE_CURRENT_BINARY_DIR}/pch/${kind}.cpp)
  file(WRITE ${_stub}.new "// The precompiled headers' own compile (cmake/Precompiled.cmake).\n")
  file(COPY_FILE ${_stub}.new ${_stub} ONLY_IF_DIFFERENT)
  add_library(${_host} OBJECT ${_stub})
  target_link_libraries(${_host} PRIVATE ${links})
  set_target_properties(${_host} PROPERTIES AUTOMOC OFF)
  target_precompile_headers(${_host} PRIVATE ${_jx_pch_${kind}})
  set(_first "")
  foreach(_t IN LISTS ARGN)
    get_target_property(_type ${_t} TYPE)
    if(NOT _type STREQUAL "INTERFACE_LIBRARY")
      target_precompile_headers(${_t} REUSE_FROM ${_host})
      if(NOT _first)
        set(_first ${_t})
        target_compile_options(${_host} PRIVATE $<TARGET_PROPERTY:${_t},COMPILE_OPTIONS>)
      endif()
    endif()
  endforeach()
endfunction()

# jx_library_headers(WIDGETS <widgets libraries...>): the libraries' two
# kinds, called once after every library is defined. Fuzzer builds (clang)
# keep their own compile: clang takes a reused header only with identical
# definitions.
function(jx_library_headers)
  cmake_parse_arguments(ARG "" "" "WIDGETS" ${ARGN})
  if(NOT JX_PCH OR JX_FUZZ)
    return()
  endif()
  get_property(_core GLOBAL PROPERTY JX_LIBRARIES)
  list(REMOVE_ITEM _core ${ARG_WIDGETS})
  _jx_pch_group(core Qt6::Core ${_core})
  _jx_pch_group(widgets Qt6::Widgets ${ARG_WIDGETS})
endfunction()

# jx_test_headers(): the tests' two kinds, called at the end of the tests'
# folder, where the test executables are defined: Qt Test defines the folder
# of the target that links it, which the header's compile must share.
function(jx_test_headers)
  if(NOT JX_PCH OR JX_FUZZ)
    return()
  endif()
  get_property(_tests GLOBAL PROPERTY JX_TESTS)
  set(_test_core "")
  set(_test_widgets "")
  foreach(_t IN LISTS _tests)
    get_property(_is_core GLOBAL PROPERTY JX_TEST_CORE_${_t})
    if(_is_core)
      list(APPEND _test_core ${_t})
    else()
      list(APPEND _test_widgets ${_t})
    endif()
  endforeach()
  _jx_pch_group(test_core "Qt6::Core;GTest::gtest" ${_test_core})
  _jx_pch_group(test_widgets "Qt6::Widgets;Qt6::Test;GTest::gtest" ${_test_widgets})
endfunction()
