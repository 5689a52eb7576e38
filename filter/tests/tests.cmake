# Tests of the filter and the stand-in libraries they run it with.
#
# The filter's paths are compiled in, so the tests use a second filter
# program, rastertovexa_test, built from the same sources with its own root,
# <build>/filter-stage, where the stand-ins are laid out as on a system:
#   usr/quarnel/vexa/lib/libdorvant.so   the real dictionary, built again here
#   usr/quarnel/vexa/lib/libmurrel.so, libtorvel.so, libwendrix.so,
#                        libstatora.so   stand-ins that log their calls
#   usr/lib/libvexahpec.so               stand-in engine that logs its calls
if(NOT VEXA_BUILD_TESTS)
  return()
endif()

set(FILTER_TEST_ROOT ${CMAKE_BINARY_DIR}/filter-stage)
set(FILTER_TEST_SERVICE_DIR ${FILTER_TEST_ROOT}${VEXA_DIR_SERVICE})
set(FILTER_TEST_LIB_DIR ${FILTER_TEST_ROOT}${VEXA_DIR_LIB})
set(FILTER_TEST_DEFINES "VEXA_SYSROOT=\"${FILTER_TEST_ROOT}\"")

# ---- Stand-in libraries ----------------------------------------------------
add_library(filter_stub_log STATIC ${CMAKE_CURRENT_LIST_DIR}/stubs/StubLog.cpp)
target_include_directories(filter_stub_log PUBLIC ${CMAKE_CURRENT_LIST_DIR}/stubs)

function(filter_stub target output dir)
  add_library(${target} SHARED ${ARGN})
  target_include_directories(${target} PRIVATE ${FILTER_INTERFACE_DIRS})
  target_link_libraries(${target} PRIVATE filter_stub_log)
  # Like the real service libraries, the stand-ins are never unmapped.
  target_link_options(${target} PRIVATE -Wl,-z,nodelete -Wl,--exclude-libs,ALL)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output}
    LIBRARY_OUTPUT_DIRECTORY ${dir} NO_SONAME ON)
endfunction()

filter_stub(filter_stub_murrel murrel ${FILTER_TEST_SERVICE_DIR}
            ${CMAKE_CURRENT_LIST_DIR}/stubs/StubServices.cpp)
target_compile_definitions(filter_stub_murrel PRIVATE STUB_MURREL)
filter_stub(filter_stub_torvel torvel ${FILTER_TEST_SERVICE_DIR}
            ${CMAKE_CURRENT_LIST_DIR}/stubs/StubServices.cpp)
target_compile_definitions(filter_stub_torvel PRIVATE STUB_TORVEL)
filter_stub(filter_stub_wendrix wendrix ${FILTER_TEST_SERVICE_DIR}
            ${CMAKE_CURRENT_LIST_DIR}/stubs/StubServices.cpp)
target_compile_definitions(filter_stub_wendrix PRIVATE STUB_WENDRIX)
target_link_libraries(filter_stub_wendrix PRIVATE Threads::Threads)
filter_stub(filter_stub_statora statora ${FILTER_TEST_SERVICE_DIR}
            ${CMAKE_CURRENT_LIST_DIR}/stubs/StubStatusEngine.cpp)
filter_stub(filter_stub_hpec vexahpec ${FILTER_TEST_LIB_DIR}
            ${CMAKE_CURRENT_LIST_DIR}/stubs/StubEngine.cpp)

# The real dictionary, laid out in the test root.
add_library(filter_stage_dorvant SHARED ${CMAKE_SOURCE_DIR}/dictionary/PrinterDictionary.cpp)
target_link_libraries(filter_stage_dorvant PRIVATE dorvant_headers vexautility)
target_link_options(filter_stage_dorvant PRIVATE -Wl,--exclude-libs,ALL)
set_target_properties(filter_stage_dorvant PROPERTIES OUTPUT_NAME dorvant
  LIBRARY_OUTPUT_DIRECTORY ${FILTER_TEST_SERVICE_DIR} NO_SONAME ON)

# Fixtures of the class loader test: one library with both entry points,
# one without "create_".
add_library(filter_loader_full SHARED ${CMAKE_CURRENT_LIST_DIR}/stubs/LoaderFixture.cpp)
target_compile_definitions(filter_loader_full PRIVATE WITH_CREATE)
add_library(filter_loader_nocreate SHARED ${CMAKE_CURRENT_LIST_DIR}/stubs/LoaderFixture.cpp)
# An engine library that lacks one function.
add_library(filter_stub_hpec_partial SHARED ${CMAKE_CURRENT_LIST_DIR}/stubs/PartialEngine.cpp)
target_include_directories(filter_stub_hpec_partial PRIVATE ${FILTER_INTERFACE_DIRS})
foreach(t filter_loader_full filter_loader_nocreate filter_stub_hpec_partial)
  set_target_properties(${t} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/filter-fixtures
    NO_SONAME ON)
endforeach()

set(FILTER_TEST_STAGE filter_stub_murrel filter_stub_torvel filter_stub_wendrix
    filter_stub_statora filter_stub_hpec filter_stage_dorvant)

# ---- The filter with the test root -------------------------------------------
add_library(filter_test_objects OBJECT ${FILTER_SOURCES})
target_compile_definitions(filter_test_objects PUBLIC ${FILTER_TEST_DEFINES})
vexa_filter_settings(filter_test_objects)
target_include_directories(filter_test_objects PUBLIC ${FILTER_INTERFACE_DIRS})
target_link_libraries(filter_test_objects PUBLIC vexa_paths Cups::Cups ${CMAKE_DL_LIBS})

add_executable(rastertovexa_test ${CMAKE_CURRENT_SOURCE_DIR}/rastertovexa.cpp
               ${CMAKE_CURRENT_LIST_DIR}/stubs/FailingAlloc.cpp)
target_link_libraries(rastertovexa_test PRIVATE filter_test_objects)
vexa_filter_settings(rastertovexa_test)
set_target_properties(rastertovexa_test PROPERTIES OUTPUT_NAME rastertovexa
  RUNTIME_OUTPUT_DIRECTORY ${FILTER_TEST_ROOT}${VEXA_DIR_FILTER})
add_dependencies(rastertovexa_test ${FILTER_TEST_STAGE})

set(FILTER_TEST_PATHS
  FILTER_TEST_ROOT="${FILTER_TEST_ROOT}"
  FILTER_TEST_PROGRAM="${FILTER_TEST_ROOT}${VEXA_DIR_FILTER}/rastertovexa"
  FILTER_TEST_PPD="${CMAKE_CURRENT_LIST_DIR}/vexa-test.ppd"
  FILTER_TEST_FIXTURES="${CMAKE_BINARY_DIR}/filter-fixtures")

# ---- Unit tests (in process) ---------------------------------------------------
vexa_test(filter_unit_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PageFlipTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/PrintJobDataTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/LoaderTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/PageHeaderCheckTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/TraceLogTest.cpp
          ${CMAKE_SOURCE_DIR}/dictionary/PrinterDictionary.cpp
  LIBS filter_test_objects dorvant_headers vexautility
  LABELS unit)
if(TARGET filter_unit_test)
  target_compile_definitions(filter_unit_test PRIVATE ${FILTER_TEST_PATHS})
  target_compile_options(filter_unit_test PRIVATE -Wno-deprecated-declarations)
  add_dependencies(filter_unit_test filter_loader_full filter_loader_nocreate
                   filter_stub_hpec_partial ${FILTER_TEST_STAGE})
endif()

# ---- Process tests: the filter run as CUPS runs it ---------------------------
vexa_test(filter_process_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FilterProcessTest.cpp
  LIBS Cups::Cups
  LABELS integration)
if(TARGET filter_process_test)
  target_compile_definitions(filter_process_test PRIVATE ${FILTER_TEST_PATHS})
  target_compile_options(filter_process_test PRIVATE -Wno-deprecated-declarations)
  add_dependencies(filter_process_test rastertovexa_test)
endif()
