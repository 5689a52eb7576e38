# Helpers shared by every subsystem's CMakeLists.txt.
#
# The build lays out every deliverable in a staging folder, ${VEXA_STAGE},
# exactly as it is installed (${VEXA_STAGE}/usr/lib/libvexahpec.so, ...), so
# that libraries find each other through RPATH $ORIGIN and a test build with
# VEXA_SYSROOT=${VEXA_STAGE} runs the driver from the build tree.

set(VEXA_STAGE ${CMAKE_BINARY_DIR}/stage)

# System folders of the installed driver.
set(VEXA_DIR_LIB      /usr/lib)                  # engine, framework, plug-ins
set(VEXA_DIR_SERVICE  /usr/quarnel/vexa/lib)      # service libraries
set(VEXA_DIR_ETC      /usr/quarnel/vexa/etc)      # data files
set(VEXA_DIR_LOCALE   /usr/quarnel/vexa/etc/locale)
set(VEXA_DIR_FILTER   /usr/lib/cups/filter)
set(VEXA_DIR_BACKEND  /usr/lib/cups/backend)
set(VEXA_DIR_PPD      /usr/share/ppd/vexa)

# The generated header with every absolute path of the driver.
configure_file(${CMAKE_SOURCE_DIR}/cmake/VexaPaths.h.in
               ${CMAKE_BINARY_DIR}/generated/VexaPaths.h @ONLY)
add_library(vexa_paths INTERFACE)
target_include_directories(vexa_paths INTERFACE ${CMAKE_BINARY_DIR}/generated)

# vexa_deliverable(<target> <system folder>)
# Builds <target> straight into the staging folder and installs it at the same
# system folder. Shared libraries and plug-ins get RPATH $ORIGIN so that those
# that link against each other find each other wherever they are laid out.
function(vexa_deliverable target dir)
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${VEXA_STAGE}${dir}
    RUNTIME_OUTPUT_DIRECTORY ${VEXA_STAGE}${dir}
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN"
    BUILD_WITH_INSTALL_RPATH ON)
  install(TARGETS ${target}
          LIBRARY DESTINATION ${dir}
          RUNTIME DESTINATION ${dir})
endfunction()

# vexa_data_file(<source> <system folder> [RENAME <name>])
# Copies a data file into the staging folder at build time and installs it.
function(vexa_data_file src dir)
  cmake_parse_arguments(A "" "RENAME" "" ${ARGN})
  get_filename_component(name ${src} NAME)
  if(A_RENAME)
    set(name ${A_RENAME})
  endif()
  set(out ${VEXA_STAGE}${dir}/${name})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${src} ${out}
    DEPENDS ${src} VERBATIM)
  string(MAKE_C_IDENTIFIER "stage_${dir}_${name}" tgt)
  add_custom_target(${tgt} ALL DEPENDS ${out})
  install(FILES ${src} DESTINATION ${dir} RENAME ${name})
endfunction()

# vexa_test(<name> SOURCES ... [LIBS ...] [LABELS unit|integration])
# A GoogleTest program; every test case becomes a CTest test with the label.
function(vexa_test name)
  if(NOT VEXA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main
                        Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    PROPERTIES LABELS "${A_LABELS}" TIMEOUT 300)
endfunction()

# The trace log and other /tmp files of a test build land inside the stage.
file(MAKE_DIRECTORY ${VEXA_STAGE}/tmp)
