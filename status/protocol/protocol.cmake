# Device command protocol (libtorvel.so): the command layer, the printer
# information cache and data sets, and the alerts.

# The interface headers other subsystems include.
add_library(torvel_headers INTERFACE)
target_include_directories(torvel_headers INTERFACE ${CMAKE_CURRENT_LIST_DIR}/include)

# The code, once, for the library and for the tests that build it in.
add_library(torvel_obj OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/NPA407Comm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Alerts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CacheObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrinterData.cpp)
target_include_directories(torvel_obj PUBLIC
  ${CMAKE_CURRENT_LIST_DIR}/include
  ${CMAKE_SOURCE_DIR}/status/transport/include
  ${CMAKE_SOURCE_DIR}/status/engine/include)
target_link_libraries(torvel_obj PUBLIC vexanpa vexautility vexathread dorvant_headers Threads::Threads ${CMAKE_DL_LIBS})

add_library(torvel SHARED)
target_link_libraries(torvel PRIVATE torvel_obj)
# The static helpers stay private to this library. The library is never
# unloaded: its singletons and alert thread live until the process ends.
target_link_options(torvel PRIVATE -Wl,--exclude-libs,ALL -Wl,-z,nodelete)
vexa_deliverable(torvel ${VEXA_DIR_SERVICE})

vexa_test(protocol_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/CommandTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/PrinterDataTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/AlertTest.cpp
  LIBS torvel_obj)
if(TARGET protocol_test)
  target_include_directories(protocol_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)
endif()
