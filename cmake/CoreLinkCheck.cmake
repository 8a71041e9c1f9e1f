# The build check of the headless core: the link interface of every core
# library (everything it links, directly or through other libraries) holds
# Qt Core only, never Qt Gui or Widgets; Qt D-Bus only in the network
# settings library (jx_platform_net).
#
# At configure time jx_core_link_check(<targets...>) writes each target's
# closure to core-link-interface.txt in the build folder and registers two
# CTest tests: the check itself, and the check run on a fixture with a
# widgets link, which must fail. Run as a script (cmake -DINPUT=<file> -P
# this file) it checks such a list: one "<target>=<item>;<item>..." per line.

if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT INPUT OR NOT EXISTS "${INPUT}")
    message(FATAL_ERROR "core link check: no list of link interfaces (${INPUT}); configure the build first")
  endif()
  file(STRINGS "${INPUT}" _lines)
  set(_bad "")
  set(_count 0)
  foreach(_line IN LISTS _lines)
    if(NOT _line MATCHES "^([^=]+)=(.*)$")
      continue()
    endif()
    set(_lib "${CMAKE_MATCH_1}")
    string(REPLACE "," ";" _items "${CMAKE_MATCH_2}")
    math(EXPR _count "${_count} + 1")
    foreach(_item IN LISTS _items)
      # Qt's Gui and Widgets modules and everything built on them.
      if(_item MATCHES "^Qt[0-9]*::(Gui|Widgets|OpenGL|OpenGLWidgets|Charts|PrintSupport|Svg|SvgWidgets|Quick|Qml)(Private)?$")
        list(APPEND _bad "${_lib} links ${_item}")
      endif()
      # Qt D-Bus only for the network settings (platform/net); the rest of the core links Qt Core.
      if(_item MATCHES "^Qt[0-9]*::DBus$" AND NOT _lib STREQUAL "jx_platform_net")
        list(APPEND _bad "${_lib} links ${_item}")
      endif()
    endforeach()
  endforeach()
  if(_count EQUAL 0)
    message(FATAL_ERROR "core link check: ${INPUT} names no library")
  endif()
  if(_bad)
    list(JOIN _bad "\n  " _text)
    message(FATAL_ERROR "core libraries link beyond Qt Core (Widgets or Gui; D-Bus outside platform/net):\n  ${_text}")
  endif()
  message(STATUS "core link check: ${_count} libraries link Qt Core only")
  return()
endif()

# The names a target links, with aliases resolved and $<LINK_ONLY:...> unwrapped;
# other generator expressions are kept as they are (they name no target).
function(_jx_link_items target out)
  set(_items "")
  get_target_property(_type ${target} TYPE)
  get_target_property(_links ${target} INTERFACE_LINK_LIBRARIES)
  if(_links)
    foreach(_l IN LISTS _links)
      if(_l MATCHES "^\\$<LINK_ONLY:(.*)>$")
        set(_l "${CMAKE_MATCH_1}")
      endif()
      list(APPEND _items "${_l}")
    endforeach()
  endif()
  set(${out} "${_items}" PARENT_SCOPE)
endfunction()

function(_jx_link_closure target out)
  set(_seen "")
  set(_todo ${target})
  while(_todo)
    list(POP_FRONT _todo _t)
    if(TARGET ${_t})
      get_target_property(_aliased ${_t} ALIASED_TARGET)
      if(_aliased)
        set(_t ${_aliased})
      endif()
    endif()
    if(_t IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_t})
    if(TARGET ${_t})
      _jx_link_items(${_t} _next)
      list(APPEND _todo ${_next})
    endif()
  endwhile()
  list(REMOVE_ITEM _seen ${target})
  set(${out} "${_seen}" PARENT_SCOPE)
endfunction()

function(_jx_core_link_write)
  get_property(_targets GLOBAL PROPERTY JX_CORE_LINK_TARGETS)
  set(_text "")
  foreach(_t IN LISTS _targets)
    _jx_link_closure(${_t} _closure)
    list(JOIN _closure "," _joined)
    string(APPEND _text "${_t}=${_joined}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/core-link-interface.txt "${_text}")
endfunction()

function(jx_core_link_check)
  set_property(GLOBAL APPEND PROPERTY JX_CORE_LINK_TARGETS ${ARGN})
  get_property(_deferred GLOBAL PROPERTY JX_CORE_LINK_DEFERRED)
  if(NOT _deferred)
    set_property(GLOBAL PROPERTY JX_CORE_LINK_DEFERRED ON)
    # After every CMakeLists has added its links.
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _jx_core_link_write)
  endif()
  add_test(NAME build_core_links_qt_core_only
           COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_BINARY_DIR}/core-link-interface.txt
                   -P ${CMAKE_SOURCE_DIR}/cmake/CoreLinkCheck.cmake)
  # The check must notice a core library that reaches Widgets through another one.
  file(WRITE ${CMAKE_BINARY_DIR}/core-link-fixture.txt
       "jx_fixture_core=jx_fixture_lower,Qt6::Core\njx_fixture_upper=jx_fixture_core,Qt6::Widgets,Qt6::Gui,Qt6::Core\n")
  add_test(NAME build_core_links_check_finds_widgets
           COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_BINARY_DIR}/core-link-fixture.txt
                   -P ${CMAKE_SOURCE_DIR}/cmake/CoreLinkCheck.cmake)
  set_tests_properties(build_core_links_check_finds_widgets PROPERTIES
                       PASS_REGULAR_EXPRESSION "jx_fixture_upper links Qt6::Widgets")
  file(WRITE ${CMAKE_BINARY_DIR}/core-link-fixture-dbus.txt
       "jx_platform_net=Qt6::DBus,Qt6::Core\njx_fixture_core=jx_fixture_lower,Qt6::DBus,Qt6::Core\n")
  add_test(NAME build_core_links_check_finds_dbus
           COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_BINARY_DIR}/core-link-fixture-dbus.txt
                   -P ${CMAKE_SOURCE_DIR}/cmake/CoreLinkCheck.cmake)
  set_tests_properties(build_core_links_check_finds_dbus PROPERTIES
                       PASS_REGULAR_EXPRESSION "jx_fixture_core links Qt6::DBus"
                       FAIL_REGULAR_EXPRESSION "jx_platform_net links")
endfunction()
