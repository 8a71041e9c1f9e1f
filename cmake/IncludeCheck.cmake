# The build check of the layers over the include lines.
#
# Every library's files may include the headers of their own folder and of the
# folders of the libraries it names in its DEPS; nothing else of the
# repository. A core library (platform to remote) further includes only
# folders below its own in the core order and never a Qt Gui or Widgets
# header. A circle of includes among the libraries' headers fails as well.
#
# jx_include_check() (called once, after every library is defined) gives each
# library a check that runs before it compiles and again whenever one of its
# files changes; a violation fails the build with the file and the include.
# Run as a script, the check reads its parameters from a file:
#   cmake -DPARAMS=<file> -P IncludeCheck.cmake
# with JX_CHECK_MODE (LIBRARY or CIRCLES), JX_CHECK_ROOT (the tree), and
#   LIBRARY: JX_CHECK_NAME, JX_CHECK_DIR, JX_CHECK_FILES, JX_CHECK_ALLOWED (folders),
#            JX_CHECK_CORE (ON/OFF), JX_CHECK_FOLDERS (every library's folder),
#            JX_CHECK_QT_INCLUDE (Qt's include root)
#   CIRCLES: JX_CHECK_FILES (the headers)
# and JX_CHECK_STAMP, touched when the check passes.

# The core folders, lowest first; folders of the same rank may not include each other.
set(JX_CORE_ORDER platform platform/net foundation bus signal instrument document sequence remote)
set(JX_CORE_RANK_platform 0)
set(JX_CORE_RANK_platform/net 1)
set(JX_CORE_RANK_foundation 1)
set(JX_CORE_RANK_bus 2)
set(JX_CORE_RANK_signal 3)
set(JX_CORE_RANK_instrument 4)
set(JX_CORE_RANK_document 5)
set(JX_CORE_RANK_sequence 6)
set(JX_CORE_RANK_remote 6)
# Qt modules of the widgets side.
set(JX_GUI_MODULES QtGui QtWidgets QtCharts QtPrintSupport QtOpenGL QtOpenGLWidgets QtSvg QtSvgWidgets
    QtQuick QtQml)

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
  if(NOT PARAMS OR NOT EXISTS "${PARAMS}")
    message(FATAL_ERROR "include check: no parameters (${PARAMS}); configure the build first")
  endif()
  include("${PARAMS}")
  set(_bad "")

  # The folder of a library that holds the quoted include (the longest match), or "".
  function(_jx_include_folder inc out)
    set(_best "")
    foreach(_f IN LISTS JX_CHECK_FOLDERS)
      string(LENGTH "${_f}" _n)
      string(LENGTH "${_best}" _nb)
      string(FIND "${inc}" "${_f}/" _at)
      if(_at EQUAL 0 AND _n GREATER _nb)
        # A file of a subfolder library (sequence/ui/...) is not one of its parent's.
        string(SUBSTRING "${inc}" ${_n} -1 _rest)
        string(REGEX MATCH "^/[^/]+$" _direct "${_rest}")
        if(_direct)
          set(_best "${_f}")
        endif()
      endif()
    endforeach()
    set(${out} "${_best}" PARENT_SCOPE)
  endfunction()

  if(JX_CHECK_MODE STREQUAL "LIBRARY")
    set(_rank "")
    if(JX_CHECK_CORE)
      set(_rank "${JX_CORE_RANK_${JX_CHECK_DIR}}")
    endif()
    foreach(_file IN LISTS JX_CHECK_FILES)
      file(RELATIVE_PATH _rel "${JX_CHECK_ROOT}" "${_file}")
      file(STRINGS "${_file}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
      foreach(_line IN LISTS _lines)
        if(NOT _line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
          continue()
        endif()
        set(_kind "${CMAKE_MATCH_1}")
        set(_inc "${CMAKE_MATCH_2}")
        set(_own OFF)
        if(_kind STREQUAL "\"")
          set(_own ON)
        elseif(_inc MATCHES "/")
          # <instrument/FWTypes.h> names a header of the repository as surely as
          # "instrument/FWTypes.h" does: it is held to the same rules.
          _jx_include_folder("${_inc}" _folder)
          if(NOT _folder STREQUAL "")
            set(_own ON)
          endif()
        endif()
        if(_own)
          if(_kind STREQUAL "<")
            set(_shown "<${_inc}>")
          else()
            set(_shown "\"${_inc}\"")
          endif()
          if(NOT _inc MATCHES "/")
            continue()   # a file beside it, or one the build generates (moc)
          endif()
          _jx_include_folder("${_inc}" _folder)
          if(_folder STREQUAL JX_CHECK_DIR)
            continue()
          endif()
          if(_folder STREQUAL "")
            list(APPEND _bad "${_rel} includes ${_shown}, which is no library's header")
          elseif(NOT _folder IN_LIST JX_CHECK_ALLOWED)
            list(APPEND _bad "${_rel} includes ${_shown}: ${JX_CHECK_NAME} does not link the library of ${_folder}/")
          elseif(JX_CHECK_CORE)
            set(_r "${JX_CORE_RANK_${_folder}}")
            if(_r STREQUAL "" OR NOT _r LESS _rank)
              list(APPEND _bad "${_rel} includes ${_shown}: ${_folder}/ is not below ${JX_CHECK_DIR}/")
            endif()
          endif()
        elseif(JX_CHECK_CORE)
          string(REGEX MATCH "^[^/]+" _module "${_inc}")
          set(_gui OFF)
          if(_inc MATCHES "/" AND _module IN_LIST JX_GUI_MODULES)
            set(_gui ON)
          elseif(NOT _inc MATCHES "/" AND _inc MATCHES "^Q" AND NOT EXISTS "${JX_CHECK_QT_INCLUDE}/QtCore/${_inc}")
            foreach(_m IN LISTS JX_GUI_MODULES)
              if(EXISTS "${JX_CHECK_QT_INCLUDE}/${_m}/${_inc}")
                set(_gui ON)
              endif()
            endforeach()
          endif()
          if(_gui)
            list(APPEND _bad "${_rel} includes <${_inc}>, a Qt Gui or Widgets header, in a core library")
          endif()
        endif()
      endforeach()
    endforeach()
  elseif(JX_CHECK_MODE STREQUAL "CIRCLES")
    # The include graph of the headers; a header that includes only headers
    # already taken out is taken out, until none is left. What remains holds a circle.
    set(_nodes "")
    foreach(_file IN LISTS JX_CHECK_FILES)
      file(RELATIVE_PATH _rel "${JX_CHECK_ROOT}" "${_file}")
      list(APPEND _nodes "${_rel}")
    endforeach()
    foreach(_rel IN LISTS _nodes)
      get_filename_component(_dir "${_rel}" DIRECTORY)
      file(STRINGS "${JX_CHECK_ROOT}/${_rel}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
      set(_edges "")
      foreach(_line IN LISTS _lines)
        if(_line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
          set(_kind "${CMAKE_MATCH_1}")
          set(_inc "${CMAKE_MATCH_2}")
          if(_kind STREQUAL "\"" AND "${_dir}/${_inc}" IN_LIST _nodes)
            list(APPEND _edges "${_dir}/${_inc}")
          elseif(_inc IN_LIST _nodes)
            list(APPEND _edges "${_inc}")
          endif()
        endif()
      endforeach()
      string(MAKE_C_IDENTIFIER "${_rel}" _id)
      set(_E_${_id} "${_edges}")
    endforeach()
    set(_left "${_nodes}")
    while(TRUE)
      set(_keep "")
      foreach(_n IN LISTS _left)
        string(MAKE_C_IDENTIFIER "${_n}" _id)
        set(_open OFF)
        foreach(_e IN LISTS _E_${_id})
          if(_e IN_LIST _left)
            set(_open ON)
            break()
          endif()
        endforeach()
        if(_open)
          list(APPEND _keep "${_n}")
        endif()
      endforeach()
      list(LENGTH _left _before)
      list(LENGTH _keep _after)
      set(_left "${_keep}")
      if(_after EQUAL 0 OR _after EQUAL _before)
        break()
      endif()
    endwhile()
    if(_left)
      # Walk from the first header left along includes that stay in the rest
      # until a header comes round again: that is one circle to name.
      list(GET _left 0 _n)
      set(_path "")
      while(NOT _n IN_LIST _path)
        list(APPEND _path "${_n}")
        string(MAKE_C_IDENTIFIER "${_n}" _id)
        foreach(_e IN LISTS _E_${_id})
          if(_e IN_LIST _left)
            set(_n "${_e}")
            break()
          endif()
        endforeach()
      endwhile()
      list(FIND _path "${_n}" _start)
      list(SUBLIST _path ${_start} -1 _circle)
      list(APPEND _circle "${_n}")
      list(JOIN _circle " -> " _text)
      list(APPEND _bad "a circle of includes: ${_text}")
    endif()
  else()
    message(FATAL_ERROR "include check: unknown mode ${JX_CHECK_MODE}")
  endif()

  if(_bad)
    list(JOIN _bad "\n  " _text)
    message(FATAL_ERROR "include check failed:\n  ${_text}")
  endif()
  if(JX_CHECK_STAMP)
    file(TOUCH "${JX_CHECK_STAMP}")
  endif()
  return()
endif()

# Writes the parameters of one check into a file of the build folder.
function(_jx_include_check_params file)
  cmake_parse_arguments(ARG "" "" "LINES" ${ARGN})
  set(_text "")
  foreach(_l IN LISTS ARG_LINES)
    string(APPEND _text "${_l}\n")
  endforeach()
  file(CONFIGURE OUTPUT "${file}" CONTENT "${_text}")
endfunction()

# The folders of the libraries a library names in its DEPS.
function(_jx_declared_folders lib out)
  get_property(_deps GLOBAL PROPERTY JX_LIB_DEPS_${lib})
  set(_dirs "")
  foreach(_d IN LISTS _deps)
    get_property(_dir GLOBAL PROPERTY JX_LIB_DIR_${_d})
    if(_dir)
      list(APPEND _dirs "${_dir}")
    endif()
  endforeach()
  set(${out} "${_dirs}" PARENT_SCOPE)
endfunction()

function(_jx_include_check_all)
  get_property(_libs GLOBAL PROPERTY JX_LIBRARIES)
  set(_folders "")
  foreach(_l IN LISTS _libs)
    get_property(_dir GLOBAL PROPERTY JX_LIB_DIR_${_l})
    list(APPEND _folders "${_dir}")
  endforeach()
  set(_qt "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_HEADERS}")
  set(_script "${CMAKE_SOURCE_DIR}/cmake/IncludeCheck.cmake")
  set(_out "${CMAKE_BINARY_DIR}/include-check")
  set(_headers "")
  foreach(_l IN LISTS _libs)
    get_property(_dir GLOBAL PROPERTY JX_LIB_DIR_${_l})
    get_property(_files GLOBAL PROPERTY JX_LIB_FILES_${_l})
    if(NOT _files)
      continue()
    endif()
    _jx_declared_folders(${_l} _allowed)
    set(_core OFF)
    if(_dir IN_LIST JX_CORE_ORDER)
      set(_core ON)
    endif()
    _jx_include_check_params("${_out}/${_l}.cmake" LINES
      "set(JX_CHECK_MODE LIBRARY)" "set(JX_CHECK_NAME ${_l})" "set(JX_CHECK_DIR ${_dir})"
      "set(JX_CHECK_ROOT [==[${CMAKE_SOURCE_DIR}]==])" "set(JX_CHECK_FILES [==[${_files}]==])"
      "set(JX_CHECK_ALLOWED [==[${_allowed}]==])" "set(JX_CHECK_CORE ${_core})"
      "set(JX_CHECK_FOLDERS [==[${_folders}]==])" "set(JX_CHECK_QT_INCLUDE [==[${_qt}]==])"
      "set(JX_CHECK_STAMP [==[${_out}/${_l}.stamp]==])")
    add_custom_command(OUTPUT "${_out}/${_l}.stamp"
      COMMAND ${CMAKE_COMMAND} -DPARAMS=${_out}/${_l}.cmake -P ${_script}
      DEPENDS ${_files} ${_script} "${_out}/${_l}.cmake"
      COMMENT "Checking the includes of ${_l}" VERBATIM)
    add_custom_target(${_l}_includes DEPENDS "${_out}/${_l}.stamp")
    add_dependencies(${_l} ${_l}_includes)
    list(FILTER _files INCLUDE REGEX "\\.h$")
    list(APPEND _headers ${_files})
  endforeach()
  _jx_include_check_params("${_out}/circles.cmake" LINES
    "set(JX_CHECK_MODE CIRCLES)" "set(JX_CHECK_ROOT [==[${CMAKE_SOURCE_DIR}]==])"
    "set(JX_CHECK_FILES [==[${_headers}]==])" "set(JX_CHECK_STAMP [==[${_out}/circles.stamp]==])")
  add_custom_command(OUTPUT "${_out}/circles.stamp"
    COMMAND ${CMAKE_COMMAND} -DPARAMS=${_out}/circles.cmake -P ${_script}
    DEPENDS ${_headers} ${_script} "${_out}/circles.cmake"
    COMMENT "Checking the headers for circles of includes" VERBATIM)
  add_custom_target(jx_include_circles ALL DEPENDS "${_out}/circles.stamp")
endfunction()

# Registers the checks of every library once all are defined, and the tests
# that run the check on fixture trees with a bad include, which must fail.
function(jx_include_check)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _jx_include_check_all)
  set(_fixture "${CMAKE_SOURCE_DIR}/tests/build/include-fixture")
  set(_out "${CMAKE_BINARY_DIR}/include-check/fixture")
  set(_qt "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_HEADERS}")
  set(_folders "platform;foundation;signal;instrument;views;sequence;sequence/ui;remote")
  # name | folder | allowed folders | core | files | expected output
  set(_cases
    "sound|signal|foundation,platform|ON|signal/Sound.cpp|"
    "higher_folder|instrument|signal,foundation,platform|ON|instrument/UsesViews.cpp|instrument/UsesViews.cpp includes \"views/Chart.h\": fixture_instrument does not link the library of views/"
    "not_below|signal|instrument,foundation,platform|ON|signal/UsesInstrument.cpp|signal/UsesInstrument.cpp includes \"instrument/Unit.h\": instrument/ is not below signal/"
    "sibling|sequence|remote,platform|ON|sequence/UsesRemote.cpp|remote/ is not below sequence/"
    "ui_subfolder|sequence|platform|ON|sequence/UsesUi.cpp|sequence/UsesUi.cpp includes \"ui/SeqPage.h\", which is no library's header"
    "widget_header|foundation|platform|ON|foundation/Widget.cpp|foundation/Widget.cpp includes <QWidget>, a Qt Gui or Widgets header"
    "module_header|platform||ON|platform/GuiModule.h|platform/GuiModule.h includes <QtGui/QFont>, a Qt Gui or Widgets header"
    "angle_not_below|signal|instrument,foundation,platform|ON|signal/UsesInstrumentAngle.cpp|signal/UsesInstrumentAngle.cpp includes <instrument/Unit.h>: instrument/ is not below signal/"
    "angle_undeclared|views|signal,platform|OFF|views/UsesInstrumentAngle.cpp|views/UsesInstrumentAngle.cpp includes <instrument/Unit.h>: fixture_views does not link the library of instrument/"
    "undeclared|views|signal,platform|OFF|views/UsesInstrument.cpp|views/UsesInstrument.cpp includes \"instrument/Unit.h\": fixture_views does not link the library of instrument/"
    "circle|||OFF|remote/CircleA.h,remote/CircleB.h,remote/Leaf.h|a circle of includes: remote/CircleA.h -> remote/CircleB.h -> remote/CircleA.h"
    "angle_circle|||OFF|remote/AngleA.h,remote/AngleB.h|a circle of includes: remote/AngleA.h -> remote/AngleB.h -> remote/AngleA.h")
  foreach(_c IN LISTS _cases)
    string(REPLACE "|" ";" _c "${_c}")
    list(GET _c 0 _name)
    list(GET _c 1 _dir)
    list(GET _c 2 _allowed)
    list(GET _c 3 _core)
    list(GET _c 4 _files)
    list(GET _c 5 _expect)
    string(REPLACE "," ";" _allowed "${_allowed}")
    string(REPLACE "," ";" _files "${_files}")
    set(_abs "")
    foreach(_f IN LISTS _files)
      list(APPEND _abs "${_fixture}/${_f}")
    endforeach()
    if(_name MATCHES "circle$")
      set(_lines "set(JX_CHECK_MODE CIRCLES)")
    else()
      set(_lines "set(JX_CHECK_MODE LIBRARY)" "set(JX_CHECK_NAME fixture_${_dir})" "set(JX_CHECK_DIR ${_dir})"
          "set(JX_CHECK_ALLOWED [==[${_allowed}]==])" "set(JX_CHECK_CORE ${_core})"
          "set(JX_CHECK_FOLDERS [==[${_folders}]==])" "set(JX_CHECK_QT_INCLUDE [==[${_qt}]==])")
    endif()
    list(APPEND _lines "set(JX_CHECK_ROOT [==[${_fixture}]==])" "set(JX_CHECK_FILES [==[${_abs}]==])")
    _jx_include_check_params("${_out}/${_name}.cmake" LINES ${_lines})
    add_test(NAME build_include_check_${_name}
             COMMAND ${CMAKE_COMMAND} -DPARAMS=${_out}/${_name}.cmake -P ${CMAKE_SOURCE_DIR}/cmake/IncludeCheck.cmake)
    if(_name STREQUAL "sound")
      # A sound file passes quietly.
      set_tests_properties(build_include_check_${_name} PROPERTIES FAIL_REGULAR_EXPRESSION "include check failed")
    else()
      set_tests_properties(build_include_check_${_name} PROPERTIES PASS_REGULAR_EXPRESSION "${_expect}")
    endif()
  endforeach()
endfunction()
