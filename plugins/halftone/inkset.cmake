# The four-, five- and six-ink halftone kernels: part of libvexahpeh (they
# define CreateInkSetHalftone, through which the halftone module makes them).
target_sources(vexahpeh PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/inkset/InkSetFactory.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/inkset/InkSetCoupled.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/inkset/InkSetKernels.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/inkset/InkSetMixed.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/inkset/InkSetPairs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/inkset/InkSetPhaseCell.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/inkset/InkSetSerpentine.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/inkset/InkSetTables.cpp
)
target_include_directories(vexahpeh PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/inkset)

vexa_test(halftone_inkset_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/InkSetKernelsTest.cpp
  LIBS vexahpeh vexahpec vexaflib ${CMAKE_DL_LIBS}
  LABELS unit)
if(TARGET halftone_inkset_tests)
  target_include_directories(halftone_inkset_tests PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/engine/core/tests)
endif()
