# Helpers shared by every subsystem's CMakeLists.txt.
#
# The build lays out every deliverable in a staging folder, ${VEXA_STAGE},
# exactly as it is installed (${VEXA_STAGE}/usr/lib/libvexahpec.so, ...), so
# that libraries find each other through their build-tree RUNPATH $ORIGIN and
# a test build with VEXA_SYSROOT=${VEXA_STAGE} runs the driver from the build
# tree.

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

# The emulated printer's CUPS back end is a test tool: only a machine that
# runs the driver against it (tools/run-driver, the CUPS test) installs it.
option(VEXA_INSTALL_EMULATOR "Install the printer emulator's CUPS back end vexaemu" OFF)

# vexa_deliverable(<target> <system folder> [INSTALL_IF <option>])
# Builds <target> straight into the staging folder and installs it at the same
# system folder (with INSTALL_IF, only when that option is ON).
#
# RUNPATH: the staging folder is on no library path, so in the build tree
# every deliverable carries $ORIGIN and the staged libraries find each other.
# Installed, a deliverable keeps $ORIGIN only when it links a library of ours
# installed beside it in a folder outside the system's library path
# (VEXA_DIR_LIB is /usr/lib, on that path); nothing else gets one, so no
# program or library looks for the system's libraries in our folders first.
# Every library the driver loads at run time is opened by its full path.
set_property(GLOBAL PROPERTY VEXA_DELIVERABLES "")
function(vexa_deliverable target dir)
  cmake_parse_arguments(A "" "INSTALL_IF" "" ${ARGN})
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${VEXA_STAGE}${dir}
    RUNTIME_OUTPUT_DIRECTORY ${VEXA_STAGE}${dir}
    BUILD_RPATH "$ORIGIN"
    BUILD_RPATH_USE_ORIGIN ON
    INSTALL_RPATH ""
    BUILD_WITH_INSTALL_RPATH OFF
    VEXA_SYSTEM_FOLDER ${dir})
  set_property(GLOBAL APPEND PROPERTY VEXA_DELIVERABLES ${target})
  if(A_INSTALL_IF AND NOT ${A_INSTALL_IF})
    return()
  endif()
  install(TARGETS ${target}
          LIBRARY DESTINATION ${dir}
          RUNTIME DESTINATION ${dir})
endfunction()

# Run once every folder has been read (the links are known then): gives
# INSTALL_RPATH $ORIGIN to the deliverables that link a deliverable of their
# own folder outside the system's library path.
function(vexa_set_install_runpaths)
  get_property(deliverables GLOBAL PROPERTY VEXA_DELIVERABLES)
  foreach(target IN LISTS deliverables)
    get_target_property(dir ${target} VEXA_SYSTEM_FOLDER)
    if(dir STREQUAL VEXA_DIR_LIB)
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    foreach(linked IN LISTS links)
      if(TARGET ${linked} AND linked IN_LIST deliverables)
        get_target_property(type ${linked} TYPE)
        get_target_property(linkedDir ${linked} VEXA_SYSTEM_FOLDER)
        if(type STREQUAL "SHARED_LIBRARY" AND linkedDir STREQUAL dir)
          set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vexa_set_install_runpaths)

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

# The test programs' GoogleTest and GoogleMock headers, compiled once into
# a precompiled header that every vexa_test program reuses: parsing them
# is about a fifth of a test source's compile time, and there are some two
# hundred test sources. GCC only: it ignores a precompiled header that does
# not fit a program's flags and reads the headers instead, where clang
# stops with an error (the clang build compiles them as before).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(VEXA_TEST_PCH_DEFAULT ON)
else()
  set(VEXA_TEST_PCH_DEFAULT OFF)
endif()
option(VEXA_TEST_PCH "Precompile the GoogleTest headers once for every test program (GCC)"
       ${VEXA_TEST_PCH_DEFAULT})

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
  if(VEXA_TEST_PCH)
    # The header's owner: a program as small as a test program can be, with
    # the same flags (built once, never run).
    if(NOT TARGET vexa_test_pch)
      set(main ${CMAKE_BINARY_DIR}/generated/vexa_test_pch.cpp)
      file(CONFIGURE OUTPUT ${main} CONTENT "int main() { return 0; }\n")
      add_executable(vexa_test_pch ${main})
      target_link_libraries(vexa_test_pch PRIVATE GTest::gtest GTest::gmock Threads::Threads)
      target_precompile_headers(vexa_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
      set_target_properties(vexa_test_pch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
    endif()
    target_precompile_headers(${name} REUSE_FROM vexa_test_pch)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    PROPERTIES LABELS "${A_LABELS}" TIMEOUT 300)
endfunction()

# vexa_test_filter(<target> <root>)
# A test-only copy of the filter rastertovexa: built from the filter's own
# sources and settings, with VEXA_SYSROOT=<root> compiled in and the program
# at <root>${VEXA_DIR_FILTER}/rastertovexa. Call it once the filter folder
# has been read.
function(vexa_test_filter target root)
  get_target_property(sources rastertovexa SOURCES)
  get_target_property(sourceDir rastertovexa SOURCE_DIR)
  set(absolute "")
  foreach(source IN LISTS sources)
    if(IS_ABSOLUTE ${source})
      list(APPEND absolute ${source})
    else()
      list(APPEND absolute ${sourceDir}/${source})
    endif()
  endforeach()
  add_executable(${target} ${absolute})
  foreach(property INCLUDE_DIRECTORIES COMPILE_OPTIONS COMPILE_DEFINITIONS LINK_LIBRARIES)
    get_target_property(value rastertovexa ${property})
    if(value)
      set_property(TARGET ${target} PROPERTY ${property} ${value})
    endif()
  endforeach()
  target_compile_definitions(${target} PRIVATE VEXA_SYSROOT="${root}")
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME rastertovexa RUNTIME_OUTPUT_DIRECTORY ${root}${VEXA_DIR_FILTER})
endfunction()

# vexa_stage_links(<variable> <target> <link> [<target> <link> ...])
# Sets <variable> to the COMMAND arguments (for add_custom_target) that link
# each target's file at the path after it, to lay out a test root.
function(vexa_stage_links variable)
  set(links "")
  set(rest ${ARGN})
  while(rest)
    list(POP_FRONT rest target link)
    list(APPEND links COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:${target}> ${link})
  endwhile()
  set(${variable} ${links} PARENT_SCOPE)
endfunction()

# The trace log and other /tmp files of a test build land inside the stage.
file(MAKE_DIRECTORY ${VEXA_STAGE}/tmp)
