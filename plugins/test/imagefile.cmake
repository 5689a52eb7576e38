# The image file class (imagefile/) and the image capture and replay
# elements, added to libvexatest.so. Included by CMakeLists.txt.
#
# The sources are built once as an object library: the plug-in takes the
# objects, and the unit tests link them directly, so the tests do not depend
# on the rest of the plug-in.

add_library(vexatest_imagefile OBJECT
  ${CMAKE_CURRENT_SOURCE_DIR}/imagefile/ImageFile.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/imagefile/ImageFileHeader.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/imagefile/ImageFileRender.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/imagefile/ImageFileCompare.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/EImage.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/EImageToDOZ.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/ReplayNames.cpp
)
target_include_directories(vexatest_imagefile PUBLIC
  ${CMAKE_CURRENT_SOURCE_DIR}/imagefile
  ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(vexatest_imagefile PUBLIC vexahpec vexaflib)

target_sources(vexatest PRIVATE $<TARGET_OBJECTS:vexatest_imagefile>)
target_include_directories(vexatest PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/imagefile)

vexa_test(imagefile_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/ImageFileTest.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/ImageFileRenderTest.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/EImageTest.cpp
  LIBS vexatest_imagefile vexahpec vexaflib vexa_paths
  LABELS unit)
if(TARGET imagefile_tests)
  target_include_directories(imagefile_tests PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/engine/core/tests)
endif()
