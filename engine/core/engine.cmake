# Engine object, settings, page flow and the exported functions of
# libvexahpec.so, with their tests. Included by CMakeLists.txt.

target_sources(vexahpec PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/DOZExports.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/HostPrintEngine.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/PageFlow.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/Settings.cpp
)

if(NOT VEXA_BUILD_TESTS)
  return()
endif()

# Test plug-ins standing in for the printhead and printer-family plug-ins, and
# the small library through which they report to the tests. The tests link
# them into a folder of their own under a test prefix, so they need no
# installed files.
set(ENGINE_TEST_PLUGIN_DIR ${CMAKE_BINARY_DIR}/tests/engine_object_plugins)

add_library(engine_test_recorder SHARED tests/plugins/EngineTestRecorder.cpp)
target_include_directories(engine_test_recorder PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/plugins)
target_link_libraries(engine_test_recorder PUBLIC vexaflib)
set_target_properties(engine_test_recorder PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${ENGINE_TEST_PLUGIN_DIR})

foreach(plugin hpeh hpep)
  if(plugin STREQUAL "hpeh")
    set(source tests/plugins/TestPrintheadPlugin.cpp)
  else()
    set(source tests/plugins/TestCommandPlugin.cpp)
  endif()
  add_library(engine_test_${plugin} MODULE ${source})
  target_link_libraries(engine_test_${plugin} PRIVATE vexahpec engine_test_recorder)
  set_target_properties(engine_test_${plugin} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${ENGINE_TEST_PLUGIN_DIR})
endforeach()

vexa_test(engine_object_tests
  SOURCES
    tests/engine_object_settings_test.cpp
    tests/engine_object_flow_test.cpp
    tests/engine_object_page_message_test.cpp
    tests/engine_object_memory_test.cpp
  LIBS vexahpec engine_test_recorder
  LABELS unit)
if(TARGET engine_object_tests)
  add_dependencies(engine_object_tests engine_test_hpeh engine_test_hpep)
  target_compile_definitions(engine_object_tests PRIVATE
    ENGINE_TEST_FLIB="$<TARGET_FILE:vexaflib>"
    ENGINE_TEST_HPEC="$<TARGET_FILE:vexahpec>"
    ENGINE_TEST_HPEH="$<TARGET_FILE:engine_test_hpeh>"
    ENGINE_TEST_HPEP="$<TARGET_FILE:engine_test_hpep>")
endif()

# ---- Filter to engine ---------------------------------------------------------
# The filter, the real engine library with the test plug-ins, and the filter's
# stand-in service libraries (its status engine stand-in writes the print
# data to standard output). The filter's paths are compiled in, so a second
# filter program is built from the filter's own sources with its own root,
# <build>/engine-filter-stage. The filter folder is read after this one, so
# this part runs when the whole tree has been read.
function(engine_object_filter_test)
  foreach(needed rastertovexa filter_stub_murrel filter_stub_torvel filter_stub_wendrix
                 filter_stub_statora filter_stage_dorvant engine_test_hpeh engine_test_hpep)
    if(NOT TARGET ${needed})
      return()
    endif()
  endforeach()
  set(root ${CMAKE_BINARY_DIR}/engine-filter-stage)
  set(service ${root}${VEXA_DIR_SERVICE})
  set(lib ${root}${VEXA_DIR_LIB})
  set(program ${root}${VEXA_DIR_FILTER}/rastertovexa)

  vexa_test_filter(engine_object_filter_program ${root})

  # The root: links to the libraries, and an engine configuration.
  file(MAKE_DIRECTORY ${service} ${lib})
  file(WRITE ${lib}/libvexacfg.ini "[Configuration]\nUseDebugSettings=0\n")
  vexa_stage_links(links
    filter_stub_murrel ${service}/libmurrel.so
    filter_stub_torvel ${service}/libtorvel.so
    filter_stub_wendrix ${service}/libwendrix.so
    filter_stub_statora ${service}/libstatora.so
    filter_stage_dorvant ${service}/libdorvant.so
    vexahpec ${lib}/libvexahpec.so
    vexaflib ${lib}/libvexaflib.so
    engine_test_hpeh ${lib}/libvexahpeh.so
    engine_test_hpep ${lib}/libvexahpep.so)
  add_custom_target(engine_object_filter_stage ${links}
    DEPENDS filter_stub_murrel filter_stub_torvel filter_stub_wendrix filter_stub_statora
            filter_stage_dorvant vexahpec vexaflib engine_test_hpeh engine_test_hpep
    VERBATIM)

  vexa_test(engine_object_filter_test
    SOURCES ${CMAKE_SOURCE_DIR}/engine/core/tests/engine_object_filter_test.cpp
    LIBS Cups::Cups
    LABELS integration)
  if(TARGET engine_object_filter_test)
    target_include_directories(engine_object_filter_test PRIVATE ${CMAKE_SOURCE_DIR}/filter/tests)
    target_compile_options(engine_object_filter_test PRIVATE -Wno-deprecated-declarations)
    target_compile_definitions(engine_object_filter_test PRIVATE
      FILTER_TEST_PROGRAM="${program}"
      FILTER_TEST_PPD="${CMAKE_SOURCE_DIR}/filter/tests/vexa-test.ppd")
    add_dependencies(engine_object_filter_test engine_object_filter_program
                     engine_object_filter_stage)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL engine_object_filter_test)
