# NPA packet object and identifier table (static, position independent, so
# that the protocol library and the printer emulator can both link it).
add_library(vexanpa STATIC
  ${CMAKE_CURRENT_LIST_DIR}/NPAObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NPAIdTable.cpp)
set_target_properties(vexanpa PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(vexanpa PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(vexanpa PUBLIC vexautility)

vexa_test(npa_object_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/NPAObjectTest.cpp LIBS vexanpa)
