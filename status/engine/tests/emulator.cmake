# Status engine scenarios against the printer emulator: a driver process
# loads the real service libraries from the stage as the filter does and
# talks through the real transport; the emulator plays the printer.
# Included by status/engine/CMakeLists.txt.
if(NOT VEXA_BUILD_TESTS)
  return()
endif()

add_executable(status_emulator_driver ${CMAKE_CURRENT_LIST_DIR}/StatusEmulatorDriver.cpp)
target_include_directories(status_emulator_driver PRIVATE
  ${CMAKE_SOURCE_DIR}/status/engine/include
  ${CMAKE_SOURCE_DIR}/status/protocol/include
  ${CMAKE_SOURCE_DIR}/status/transport/include
  ${CMAKE_SOURCE_DIR}/ui/cli/include)
target_link_libraries(status_emulator_driver PRIVATE dorvant_headers vexa_paths ${CMAKE_DL_LIBS})
set_target_properties(status_emulator_driver PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

vexa_test(status_emulator_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/StatusEngineEmulatorTest.cpp
  LIBS vexaemu LABELS integration)
if(TARGET status_emulator_test)
  target_compile_definitions(status_emulator_test PRIVATE
    STATUS_EMULATOR_DRIVER="$<TARGET_FILE:status_emulator_driver>")
  add_dependencies(status_emulator_test status_emulator_driver dorvant murrel torvel wendrix statora
                   uiocli_catalogues stage__usr_quarnel_vexa_etc_vexa_conf)
endif()
